/*
 * Lays recordings into a ring of sectors on the image, one segment at a time. RecordingPictures
 * supplies encoded pictures, either freshly encoded or from a cached cycle. RecordingSound
 * supplies per-frame PCM when the rate is per second. WriteVideoArea encodes a whole segment first
 * to learn its size, wraps to the area start with a higher pass if it would run past the end, then
 * writes the frame chunks and the index sectors that IndexSector builds for both ends. The cursor,
 * pass, sequence and written picture sectors carry over between segments and recordings.
 */
#include "VideoAreaWriter.h"

#include "DrivePath.h"
#include "DriveScene.h"
#include "DriveSound.h"
#include "InfoBlock.h"
#include "PictureEncoder.h"
#include "TextureScene.h"
#include "ToneGenerator.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace corvid::mkcard {

namespace {

constexpr uint32_t kTagPicture = 0xFFFFD101;
constexpr uint32_t kTagSound = 0xFFFFD102;
constexpr uint32_t kTagStart = 0xFFFFD103;
constexpr uint32_t kTagEnd = 0xFFFFD104;
constexpr uint32_t kTagStartNext = 0xFFFFD105;
constexpr uint32_t kTagEndNext = 0xFFFFD106;
// Back links 1..5 point at the picture record written this many frames earlier in the area.
constexpr uint32_t kLinkDistance[5] = {1, 10, 100, 1000, 10000};

// au is shared so a cached cycle reuses one encoded picture without copying it; chunk counts the
// picture record, picture data, sound data, sound record and closing sectors.
struct EncodedFrame {
    std::shared_ptr<const std::vector<uint8_t>> au;
    bool key = false;
    std::vector<uint8_t> sound;
    InfoValues info;
    uint32_t chunk = 0;   // sectors
};

// Seconds in one rate unit: 3 gives 3600, 2 gives 60, and any other value gives 1.
uint32_t UnitSeconds(uint8_t unit) { return unit == 3 ? 3600 : unit == 2 ? 60 : 1; }

// Sums the segments' frame counts in 64 bits so large totals cannot overflow.
uint64_t FrameCount(const VideoRecording& r)
{
    uint64_t n = 0;
    for (uint32_t c : r.segments)
        n += c;
    return n;
}

// Picture source of one recording: a fresh encoder, or a repeated cycle of encoded pictures.
class RecordingPictures {
public:
    RecordingPictures(const VideoRecording& r, uint32_t seed, double step)
        : cycle_(r.pictureCycle)
    {
        // PictureSizeForCode may have written to w and h before failing, so the fallback size is
        // set again.
        int w = 1280, h = 640;
        if (!PictureSizeForCode(r.resolution, w, h)) {
            w = 1280;
            h = 640;
        }
        PictureEncoder::Options o;
        o.sceneSeed = seed;
        o.crf = r.crf;
        o.threads = 2;
        o.bitrateKbps = static_cast<int>(r.bitrate);
        // The encoder only gets a real frame rate when the rate is per second; slower units run it
        // at 1.
        fps_ = r.rateUnit == 1 ? r.rate : 1;
        encoder_ = std::make_unique<PictureEncoder>(w, h, static_cast<int>(r.keyInterval), fps_, o);
        if (r.scene == SceneKind::Drive) {
            // A cycle repeats the pictures of the recording's first frames.
            const uint64_t frames = cycle_ > 0 ? cycle_ : FrameCount(r);
            // The drive path spans only the cycle's frames when a cycle is used, because later
            // frames reuse those pictures.
            path_ = std::make_unique<DrivePath>(r.track, step, static_cast<size_t>(frames));
            scene_ = std::make_unique<DriveScene>(w, h);
        } else if (r.scene == SceneKind::Texture) {
            texture_ = std::make_unique<TextureScene>(w, h, fps_, seed);
        }
    }
    bool ok() const { return encoder_->ok() && (!texture_ || texture_->ok()); }
    // When the encoder is fine, any failure must come from the texture scene, so its message is
    // reported.
    std::string error() const { return encoder_->ok() && texture_ ? texture_->error() : encoder_->error(); }

    // Picture of frame `frame` of the recording, `inSegment` frames after its segment's start.
    bool Get(uint32_t frame, uint32_t inSegment, EncodedFrame& out)
    {
        if (cycle_ == 0) {
            auto au = std::make_shared<std::vector<uint8_t>>();
            // Without a cycle every frame is encoded anew, and the first frame of each segment is
            // forced to be a key picture.
            if (!Encode(frame, frame, *au, out.key, inSegment == 0))
                return false;
            out.au = au;
            return true;
        }
        // The cycle restarts with each segment, so index 0 is always the cached first picture,
        // which was forced to be key.
        const uint32_t idx = inSegment % cycle_;
        while (cache_.size() <= idx) {
            auto au = std::make_shared<std::vector<uint8_t>>();
            bool key = false;
            const uint32_t n = static_cast<uint32_t>(cache_.size());
            // Cached pictures are encoded lazily in order, each marked with its cycle position
            // rather than the recording frame.
            if (!Encode(n, n, *au, key, cache_.empty()))
                return false;
            cache_.push_back({au, key});
        }
        out.au = cache_[idx].first;
        out.key = cache_[idx].second;
        return true;
    }

private:
    // Encodes the picture of the recording's frame `frame` with `mark` in its mark.
    bool Encode(uint32_t mark, uint32_t frame, std::vector<uint8_t>& au, bool& key, bool forceKey)
    {
        // The lambda ignores Paint's result because Paint records failure in the scene's error,
        // which is checked right after encoding.
        if (texture_)
            return encoder_->Encode(mark, [&](const PicturePlanes& p) { texture_->Paint(p); }, au, key, forceKey) &&
                   texture_->ok();
        if (!scene_)
            return encoder_->Encode(mark, au, key, forceKey);
        const DrivePose& pose = path_->at(frame);
        // Above 15 pictures a second the rear view moves on every other picture.
        const bool rear = fps_ <= 15 || frame % 2 == 0;
        return encoder_->Encode(mark, [&](const PicturePlanes& p) { scene_->Paint(pose, p, rear); }, au, key,
                                forceKey);
    }

    uint32_t cycle_;
    int fps_ = 1;
    std::unique_ptr<PictureEncoder> encoder_;
    std::unique_ptr<DrivePath> path_;
    std::unique_ptr<DriveScene> scene_;
    std::unique_ptr<TextureScene> texture_;
    std::vector<std::pair<std::shared_ptr<const std::vector<uint8_t>>, bool>> cache_;
};

// Sound source of one recording: a steady tone, or the sound of the drive.
class RecordingSound {
public:
    RecordingSound(const VideoRecording& r)
    {
        // The drive sound needs the recording's total frame count to lay out its track.
        if (r.scene == SceneKind::Drive)
            drive_ = std::make_unique<DriveSound>(r.track, static_cast<int>(r.sampleRate), r.rate, FrameCount(r),
                                                  r.beeps, r.toneHz, r.engine);
        else
            tone_ = std::make_unique<ToneGenerator>(static_cast<int>(r.sampleRate), r.rate, r.toneHz);
    }
    void Frame(uint64_t frame, std::vector<uint8_t>& out) const
    {
        if (drive_)
            drive_->Frame(frame, out);
        else
            tone_->Frame(frame, out);
    }

private:
    std::unique_ptr<ToneGenerator> tone_;
    std::unique_ptr<DriveSound> drive_;
};

struct IndexCommon {
    uint32_t identity = 0, frameCount = 0, start = 0, pass = 0;
    uint8_t kind = 0, resolution = 0, unit = 1, paramCount = 0, generation = 0;
    uint16_t rate = 0, sampleRateCode = 0;
    // Points at the caller's per-recording settings copy, which must outlive every IndexSector
    // call.
    const uint8_t* settings = nullptr;   // 104 bytes
    CivilTime firstTime, lastTime;
};

// Builds one index sector at fixed byte offsets; bytes not written stay zero because s is
// value-initialised. own is segStart for the start record and segEnd for the others.
Sector IndexSector(const IndexCommon& c, uint32_t tag, uint32_t own, const InfoValues& info, uint8_t flag)
{
    Sector s{};
    uint8_t* p = s.data();
    Put32(p, 0, tag);
    Put32(p, 4, c.identity);
    Put32(p, 8, c.frameCount);
    Put8(p, 12, c.kind);
    Put8(p, 13, c.resolution);
    Put16(p, 14, c.rate);
    Put8(p, 16, c.unit);
    Put16(p, 17, c.sampleRateCode);
    Put8(p, 24, 8);
    Put8(p, 25, 1);
    PutBytes(p, 26, c.settings, 104);
    Put8(p, 130, c.paramCount);
    Put8(p, 132, flag);
    Put8(p, 160, c.generation);
    PutInfoBlock(p, 164, info);
    Put32(p, 484, c.start);
    Put32(p, 488, own);
    PutDateTimeWF(p, 492, c.firstTime);
    PutDateTimeWF(p, 499, c.lastTime);
    Put32(p, 508, c.pass);
    return s;
}

}  // namespace

bool WriteVideoArea(SparseImage& image, const VideoArea& area, const AreaContext& ctx,
                    std::vector<RecordingPlace>& places, std::string& error)
{
    places.clear();
    if (area.recordings.empty())
        return true;
    // A start of 0 marks an area the header does not have.
    if (ctx.start == 0 || ctx.end < ctx.start) {
        error = "recordings given for an area the header does not have";
        return false;
    }
    const uint32_t n = ctx.paramCount;
    const uint64_t areaSize = static_cast<uint64_t>(ctx.end) - ctx.start + 1;
    if (area.startOffset >= areaSize) {
        error = "startOffset lies outside the area";
        return false;
    }
    uint32_t cursor = ctx.start + area.startOffset;
    // Without an explicit pass, the area continues from one past the context's mark.
    uint32_t pass = area.pass.value_or(ctx.mark + 1);
    uint32_t sequence = area.firstSequence;
    std::vector<uint32_t> written;   // picture record sectors of the area, in write order

    for (const VideoRecording& rec : area.recordings) {
        RecordingPlace place;
        // Recordings without their own identity take the next card-wide one, so ctx.nextIdentity
        // must then be set.
        place.identity = rec.identity ? *rec.identity : (*ctx.nextIdentity)++;
        const uint8_t generation = rec.generation.value_or(ctx.generation);
        const bool sound = rec.sound && rec.rateUnit == 1;
        // Seconds per frame: a rate of 2 per minute gives 60 / 2 = 30.
        const double step = static_cast<double>(UnitSeconds(rec.rateUnit)) / rec.rate;
        RecordingPictures pictures(rec, place.identity, step);
        if (!pictures.ok()) {
            error = "picture encoder: " + pictures.error();
            return false;
        }
        std::unique_ptr<RecordingSound> audio;
        if (sound)
            audio = std::make_unique<RecordingSound>(rec);

        // The recording's copy of the settings block.
        uint8_t settings[104];
        // Bytes 32..135 of the header become settings[0..103], so header offset x is written at x
        // - 32.
        std::memcpy(settings, ctx.header + 32, 104);
        settings[33 - 32] = settings[41 - 32] = settings[49 - 32] = rec.resolution;
        Put8(settings, 36 - 32, rec.rateUnit);
        Put16(settings, 37 - 32, rec.rate);
        Put8(settings, 63 - 32, sound ? 1 : 2);

        const int64_t start = ToSeconds(rec.start);
        auto valuesAt = [&](double t, InfoValues& v) {
            // The small epsilon keeps rounding in frame * step from dropping a whole second, for
            // example when 30 * (1/30) lands just below 1.
            v.time = FromSeconds(start + static_cast<int64_t>(std::floor(t + 1e-9)));
            v.generation = generation;
            v.resolution = rec.resolution;
            v.cardId = ctx.cardId;
            v.deviceId = ctx.deviceId;
            SampleTrack(rec.track, t, v);
        };

        uint32_t frameIndex = 0;
        for (size_t j = 0; j < rec.segments.size(); ++j) {
            const uint32_t count = rec.segments[j];
            std::vector<EncodedFrame> frames(count);
            // Each end of the segment holds n + 1 index sectors, so the segment starts at 2 + 2n
            // sectors before frame chunks are added.
            uint64_t total = 2 + 2ull * n;
            for (uint32_t k = 0; k < count; ++k) {
                EncodedFrame& f = frames[k];
                if (!pictures.Get(frameIndex + k, k, f)) {
                    error = "picture encoder: " + pictures.error();
                    return false;
                }
                if (audio)
                    audio->Frame(frameIndex + k, f.sound);
                valuesAt((frameIndex + k) * step, f.info);
                f.info.pictureType = f.key ? 2 : 1;
                // Chunk size in sectors: one picture record, the picture data with its 4-byte
                // identity, the sound data, then the sound record and closing sector; 3 picture
                // and 2 sound sectors give 1 + 3 + 2 + 2 = 8.
                f.chunk = static_cast<uint32_t>(1 + SectorsFor(f.au->size() + 4) + SectorsFor(f.sound.size()) + 2);
                total += f.chunk;
            }
            if (total > areaSize) {
                error = "a segment is larger than its area";
                return false;
            }
            // A segment is never split at the area end: if it would pass ctx.end it starts again
            // at ctx.start, and the pass number rises.
            if (cursor + total - 1 > ctx.end) {   // the recorder wraps to the area start
                cursor = ctx.start;
                ++pass;
            }
            const uint32_t segStart = cursor;
            const uint32_t segEnd = static_cast<uint32_t>(cursor + total - 1);
            // Frame chunks follow the n + 1 start index sectors.
            uint32_t s = segStart + n + 1;
            // Holds the picture sector of the last key picture in this segment; frames before the
            // first key in a segment link to 0.
            uint32_t keySector = 0;
            std::vector<uint8_t> buf;
            for (uint32_t k = 0; k < count; ++k) {
                const EncodedFrame& f = frames[k];
                buf.assign(static_cast<size_t>(f.chunk) * kSectorSize, 0);
                const uint32_t pictureSize = static_cast<uint32_t>(f.au->size() + 4);
                // g is the sound record sector, right after the picture and sound data, so the
                // chunk spans s through g + 1.
                const uint32_t g = static_cast<uint32_t>(s + 1 + SectorsFor(pictureSize) + SectorsFor(f.sound.size()));
                if (f.key)
                    keySector = s;
                uint8_t* r = buf.data();
                Put32(r, 0, kTagPicture);
                Put32(r, 4, place.identity);
                Put8(r, 8, rec.kind);
                PutInfoBlock(r, 9, f.info);
                Put32(r, 124, f.key ? 0 : keySector);
                Put32(r, 426, pictureSize);
                Put32(r, 432, f.chunk);
                Put32(r, 436, s);
                Put32(r, 440, g);
                Put32(r, 448, static_cast<uint32_t>(f.sound.size()));
                for (int level = 0; level < 5; ++level) {
                    const uint32_t d = kLinkDistance[level];
                    // The written list spans the whole area across segments and recordings, so
                    // links can reach into earlier ones; a link further back than the frames
                    // written so far is 0.
                    Put32(r, 452 + 4 * level, written.size() >= d ? written[written.size() - d] : 0);
                }
                Put32(r, 472, sequence);
                Put32(r, 476, pass);
                // Picture data: the identity first, then the access unit.
                Put32(r, kSectorSize, place.identity);
                PutBytes(r, kSectorSize + 4, f.au->data(), f.au->size());
                const size_t gOff = static_cast<size_t>(g - s) * kSectorSize;
                if (!f.sound.empty())
                    PutBytes(r, gOff - SectorsFor(f.sound.size()) * kSectorSize, f.sound.data(), f.sound.size());
                // Sound record: the picture record's fields with its own tag and links to the closing sector.
                std::memcpy(r + gOff, r, kSectorSize);
                Put32(r, gOff, kTagSound);
                Put32(r, gOff + 436, g + 1);
                Put32(r, gOff + 440, g + 1);
                // Closing sector: the identity, then the rest of the sound record.
                std::memcpy(r + gOff + kSectorSize, r + gOff, kSectorSize);
                Put32(r, gOff + kSectorSize, place.identity);
                if (!image.Write(s, r, f.chunk)) {
                    error = "write failed";
                    return false;
                }
                written.push_back(s);
                place.frames.push_back({s, g, sequence, f.info.time});
                ++sequence;
                s += f.chunk;
            }

            IndexCommon c;
            c.identity = place.identity;
            c.frameCount = count;
            c.start = segStart;
            c.pass = pass;
            c.kind = rec.kind;
            c.resolution = rec.resolution;
            c.unit = rec.rateUnit;
            c.rate = rec.rate;
            // The sample rate is stored in hundreds: 16000 Hz gives 160.
            c.sampleRateCode = static_cast<uint16_t>(rec.sampleRate / 100);
            c.paramCount = static_cast<uint8_t>(n);
            c.generation = generation;
            c.settings = settings;
            c.firstTime = frames.front().info.time;
            c.lastTime = frames.back().info.time;
            const uint32_t startTag = j == 0 ? kTagStart : kTagStartNext;
            const uint32_t endTag = j == 0 ? kTagEnd : kTagEndNext;
            std::vector<Sector> head(n + 1), tail(n + 1);
            for (uint32_t pos = 0; pos <= n; ++pos) {
                InfoValues info;
                // By default every index record carries the values at the segment's last frame.
                valuesAt((frameIndex + count - 1) * step, info);
                uint8_t flag = 0;
                for (const EventMark& m : rec.events) {
                    // Only events for this segment and this index position apply; if several
                    // match, the last one wins.
                    if (m.segment != j || m.record != pos)
                        continue;
                    valuesAt(m.at, info);
                    info.eventKind = m.eventKind;
                    info.trigger = m.trigger;
                    flag = m.flag;
                }
                // Record pos is E − pos; the start side mirrors it at S + pos.
                tail[n - pos] = IndexSector(c, endTag, segEnd, info, flag);
                // Only position 0 differs between the two ends; with n = 2, head[1] = tail[1] and
                // head[2] = tail[0], both carrying the end tag and segEnd.
                head[pos] = pos == 0 ? IndexSector(c, startTag, segStart, info, flag) : tail[n - pos];
            }
            for (uint32_t i = 0; i <= n; ++i) {
                // Head record i goes to segStart + i and tail record i to segEnd - n + i, so
                // position pos lands at segStart + pos and segEnd - pos.
                if (!image.Write(segStart + i, head[i].data()) || !image.Write(segEnd - n + i, tail[i].data())) {
                    error = "write failed";
                    return false;
                }
            }
            place.segments.push_back({segStart, segEnd, pass});
            // The next segment starts right after this one, and frame indices keep counting, so
            // time and sound continue across segments.
            cursor = segEnd + 1;
            frameIndex += count;
        }
        places.push_back(std::move(place));
    }
    return true;
}

}  // namespace corvid::mkcard
