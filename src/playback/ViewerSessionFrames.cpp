// The viewer session's playback operations: opening a recording, the current
// frame's values and texts, frame bitmaps, sound chunks and JPEG stills.
#include <cstdio>
#include <fstream>

#include "playback/ViewerSession.h"
#include "record/TimeText.h"
#include "record/ValueText.h"
#include "recording/HistoryScan.h"

namespace corvid {

namespace {

// Pairs one flag bit with the label that is appended when that bit is set.
struct TriggerName {
    uint16_t bit;
    const char* name;
};

void Append(std::string& out, const char* name) {
    if (!out.empty()) out += ", ";
    out += name;
}

// int() truncates toward zero, so 59.9 km/h shows as "59".
std::string FormatSpeedInt(double kmh) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", int(kmh));
    return buf;
}

} // namespace

// Appends the label of each set bit in table order, joined by ", ". Bits 0x40 and 0x80 exclude
// each other and 0x40 wins: word 0x41 gives "[衝撃], [急ブレーキ]", and word 0xC0 gives only "[急ブレーキ]".
std::string TriggerNames(uint16_t word) {
    static constexpr TriggerName kFirst[] = {{0x1, "[衝撃]"},     {0x2, "[急発進/急ブレーキ]"}, {0x4, "[急ハンドル]"},
                                             {0x8, "[急旋回]"},   {0x10, "[ワンタッチ]"},       {0x20, "[急発進]"}};
    std::string out;
    for (const TriggerName& t : kFirst)
        if (word & t.bit) Append(out, t.name);
    if (word & 0x40)
        Append(out, "[急ブレーキ]");
    else if (word & 0x80)
        Append(out, "[その他]");
    if (word & 0x100) Append(out, "[外部トリガ1]");
    if (word & 0x200) Append(out, "[外部トリガ2]");
    return out;
}

// The trigger names follow the time text directly, with no separator.
std::string TriggerLabel(TimeValue time, uint16_t word) { return FormatTime(time, TimeForm::Slash) + TriggerNames(word); }

// An all-zero word gives no text, whatever the phase. Phase 0x80 gives the pre-event text alone
// and 0xC0 the post-event text with the trigger list. Phase 0x40 gives the post-event text only
// when the triggers share a bit with 0xB27, and any other phase gives nothing.
std::string EventText(const EventFlags& flags) {
    if (flags.word == 0) return "";
    // Unlike TriggerNames, this order puts external trigger 2 before external trigger 1.
    static constexpr TriggerName kList[] = {{0x1, "[衝撃]"},       {0x2, "[急発進/急ブレーキ]"}, {0x4, "[急ハンドル]"},
                                            {0x8, "[急旋回]"},     {0x10, "[ワンタッチ]"},       {0x200, "[外部トリガ2]"},
                                            {0x100, "[外部トリガ1]"}, {0x20, "[急発進]"},        {0x40, "[急ブレーキ]"}};
    auto list = [&] {
        std::string out;
        for (const TriggerName& t : kList)
            if (flags.triggers & t.bit) Append(out, t.name);
        return out;
    };
    switch (flags.phase) {
    case 0x80: return "イベント前";
    case 0xC0: return "イベント後" + list();
    case 0x40: return (flags.triggers & 0xB27) ? "イベント後" + list() : std::string();
    default: return "";
    }
}

// Closes whatever was open, then opens entry currentIndex of the list chosen by currentKind. The
// stream must open and its frame table build must return 1; otherwise the stream is closed again
// and false is returned.
bool CViewerSession::LoadRecording(const StreamPoll& poll) {
    CloseRecording();
    const CUnitArray<CKVRecList>* list = currentKind == kKindContinuous ? &source.continuous
                                         : currentKind == kKindEvent    ? &source.event
                                                                        : nullptr;
    if (!list || currentIndex >= list->size()) return false;
    const CKVRecList& entry = (*list)[currentIndex];
    if (!video.Open(entry, poll) || video.BuildFrameTable(owner, poll) != 1) {
        video.Close();
        return false;
    }
    params = RecordingParams{};
    params.framesPerSecond = uint8_t(video.FramesPerSecond());
    const uint8_t code = video.IntervalCode();
    // Without HasSound() == 1 each step is one second. With it, interval code 2 gives 60 seconds,
    // code 3 gives 3600, and any other code gives 1.
    params.secondsPerStep = video.HasSound() != 1 ? 1 : code == 2 ? 60 : code == 3 ? 3600 : 1;
    params.pictureWidth = video.Width();
    params.pictureHeight = video.Height();
    params.frameCount = video.FrameCount();
    params.bitmapWidth = 640;
    // The bitmap is 640 wide and keeps the picture's aspect: a 1280 x 720 picture gives a height
    // of 360, and a zero width gives 0.
    params.bitmapHeight = video.Width() ? video.Height() * 640 / video.Width() : 0;
    // The audio format comes from the first segment's start record.
    const CIndexRecord& first = video.Segments().front().startRecord;
    params.sampleRateCode = first.sampleRateCode.Get();
    params.bitsPerSample = first.bitsPerSample.Get();
    params.channels = first.channels.Get();
    params.hasSound = video.HasSound();
    RebuildTriggerPoints(currentKind);
    return true;
}

// Opens the ticked history rows in list order, limited to both the tick list and the history list.
// With none ticked it falls back to entry currentIndex, and a failed Open closes the stream again.
bool CViewerSession::LoadHistory(const ScanControl& control) {
    CloseRecording();
    if (currentKind != kKindHistory || source.history.empty()) return false;
    std::vector<CKVLogList> entries;
    const ListRows& rows = rows_[2];
    for (size_t i = 0; i < rows.selected.size() && i < source.history.size(); ++i)
        if (rows.selected[i]) entries.push_back(source.history[i]);
    if (entries.empty()) {
        if (currentIndex >= source.history.size()) return false;
        entries.push_back(source.history[currentIndex]);
    }
    // A card is read directly, a backup folder through its files' range maps.
    if (!(source.isCard ? history.OpenCard(source.sourcePath) : history.OpenBackup(source.backupSets))) return false;
    if (history.Open(entries, HistoryRingOf(source.header.header1), control) != 0) {
        history.Close();
        return false;
    }
    params = RecordingParams{};
    params.frameCount = history.FrameCount();
    params.framesPerSecond = uint8_t(history.FramesPerSecond());
    params.secondsPerStep = 1;
    params.hasSound = 0;
    // The picture size is known once the first picture is decoded.
    params.pictureWidth = history.pictureWidth;
    params.pictureHeight = history.pictureHeight;
    triggerFrames = history.TriggerFrames();
    // History trigger points carry only frame numbers, so each label is an empty string.
    triggerLabels.assign(triggerFrames.size(), std::string());
    return true;
}

void CViewerSession::RebuildTriggerPoints(uint8_t kind) {
    // Other kinds leave the trigger lists as they are.
    if (kind != kKindContinuous && kind != kKindEvent) return;
    triggerLabels.clear();
    triggerFrames.clear();
    for (const StreamTriggerPoint& t : video.TriggerPoints()) {
        triggerLabels.push_back(TriggerLabel(t.time, t.word));
        triggerFrames.push_back(t.frame);
    }
}

// Takes the values from the video stream's last frame or the history's current row and formats
// them into frame. Video reads GPS validity from bit 0 of gpsStatus and history from bit 1. Export
// and Other behave alike here; only Playback differs.
bool CViewerSession::RefreshInfo(uint32_t f, uint8_t kind, Refresh how) {
    if (f >= params.frameCount) return false;
    bool valid = false;
    double lat = 0, lon = 0, speed = 0, heading = 0;
    int accX = 0, accY = 0, accZ = 0;
    if (kind == kKindContinuous || kind == kKindEvent) {
        const LastFrameValues& v = video.Last();
        frame.time = v.time;
        valid = (v.gpsStatus & 1) != 0;
        lat = v.latitude;
        lon = v.longitude;
        speed = v.speed;
        heading = v.heading;
        accX = v.accX;
        accY = v.accY;
        accZ = v.accZ;
    } else if (kind == kKindHistory) {
        const CLogRecord& r = history.Current();
        frame.time = r.time;
        valid = (r.gpsStatus.Get() & 2) != 0;
        lat = r.latitudeDeg;
        lon = r.longitudeDeg;
        speed = r.speedKmh;
        heading = r.headingDeg;
        accX = r.accX.Get();
        accY = r.accY.Get();
        accZ = r.accZ.Get();
    } else {
        return false;
    }
    frame.gpsValid = valid ? 1 : 0;
    frame.accX = FormatAcceleration(accX);
    frame.accY = FormatAcceleration(accY);
    frame.accZ = FormatAcceleration(accZ);
    const bool playback = how == Refresh::Playback;
    // In playback a zero latitude or longitude keeps the previous value and text: valid, lat 0 and
    // lon 139.7 updates only the longitude. Heading and speed are always rewritten.
    if (valid) {
        if (!playback || lat != 0) {
            frame.latitude = lat;
            frame.latitudeText = FormatLatitude(lat);
        }
        if (!playback || lon != 0) {
            frame.longitude = lon;
            frame.longitudeText = FormatLongitude(lon);
        }
        frame.headingText = FormatHeading(heading);
        frame.speedText = FormatSpeedInt(speed);
    } else {
        frame.headingText = std::string(kHeadingPlaceholder);
        frame.speedText = std::string(kSpeedPlaceholder);
        // Without a fix, playback keeps the last position text unless no position is stored yet
        // (value 0).
        if (!playback || frame.latitude == 0) frame.latitudeText = std::string(kLatitudePlaceholder);
        if (!playback || frame.longitude == 0) frame.longitudeText = std::string(kLongitudePlaceholder);
    }
    return true;
}

namespace {
// Sets positionChanged when a valid position differs from the one noted before. It never clears
// the flag, and an invalid fix leaves the noted position untouched.
void NotePosition(FrameInfo& frame, bool valid, double lat, double lon) {
    if (!valid) return;
    if (lat != frame.previousLatitude || lon != frame.previousLongitude) frame.positionChanged = 1;
    frame.previousLatitude = lat;
    frame.previousLongitude = lon;
}
} // namespace

// Locates the frame without decoding a picture, then refreshes the texts.
bool CViewerSession::UpdateFrameInfo(uint32_t f, uint8_t kind) {
    if (f >= params.frameCount) return false;
    if (kind == kKindContinuous || kind == kKindEvent) {
        if (!video.LocateOnly(f)) return false;
    } else if (kind == kKindHistory) {
        if (!history.LocateFrame(f)) return false;
    } else {
        return false;
    }
    if (!RefreshInfo(f, kind, Refresh::Other)) return false;
    NotePosition(frame, frame.gpsValid, frame.latitude, frame.longitude);
    return true;
}

// A key frame (keyDistance 0) returns its picture size, or 0 when it has no picture. Any other
// frame returns 0, or -1 while its key distance is unknown. The texts are refreshed in every
// located case, but the position is noted only for key frames or when a step is not one second.
// History never sets key here.
int64_t CViewerSession::UpdateFrameInfoForSkip(uint32_t f, uint8_t kind, uint32_t& outFrame) {
    outFrame = f;
    if (f >= params.frameCount) return -1;
    int64_t result = -1;
    bool key = false;
    if (kind == kKindContinuous || kind == kKindEvent) {
        if (!video.LocateOnly(f)) return -1;
        const FrameEntry e = video.Entry(f);
        if (e.keyDistance == 0) {
            result = e.HasPicture() ? int64_t(e.pictureSize) : 0;
            key = true;
        } else {
            result = e.keyDistance == kUnknownKeyDistance ? -1 : 0;
        }
    } else if (kind == kKindHistory) {
        if (!history.LocateFrame(f)) return -1;
        result = f < history.Rows().size() ? int64_t(history.Rows()[f].pictureSize) : -1;
    } else {
        return -1;
    }
    RefreshInfo(f, kind, Refresh::Other);
    if (params.secondsPerStep != 1 || key) NotePosition(frame, frame.gpsValid, frame.latitude, frame.longitude);
    return result;
}

// Updates only the time and the GPS flag, without RefreshInfo's text formatting.
bool CViewerSession::UpdateFrameTime(uint32_t f, uint8_t kind) {
    if (f >= params.frameCount) return false;
    if (kind == kKindContinuous || kind == kKindEvent) {
        if (!video.LocateOnly(f)) return false;
        frame.time = video.Last().time;
        frame.gpsValid = (video.Last().gpsStatus & 1) ? 1 : 0;
        return true;
    }
    if (kind == kKindHistory) {
        if (!history.LocateFrame(f)) return false;
        frame.time = history.Current().time;
        frame.gpsValid = (history.Current().gpsStatus.Get() & 2) ? 1 : 0;
        return true;
    }
    return false;
}

// Copies the decoded pixels of the history decoder or the video stream into target. An empty
// output, a size of size_t(-1) or a buffer shorter than its reported size fails and leaves target
// untouched. The target is reallocated only when its size changes.
bool CViewerSession::CopyPicture(FrameBitmap& target, uint8_t kind) {
    const std::vector<uint8_t>* pixels = nullptr;
    size_t bytes = 0;
    int w = 0, h = 0;
    if (kind == kKindHistory) {
        pixels = &historyDecoder.Output();
        bytes = historyDecoder.OutputBytes();
        w = int(historyDecoder.Width());
        h = int(historyDecoder.Height());
    } else {
        pixels = &video.Output();
        bytes = video.OutputBytes();
        w = video.DecodedWidth();
        h = video.DecodedHeight();
    }
    if (bytes == 0 || bytes == size_t(-1) || pixels->size() < bytes) return false;
    if (target.bytes != bytes) target.pixels.assign(bytes, 0);
    std::copy(pixels->begin(), pixels->begin() + long(bytes), target.pixels.begin());
    target.bytes = bytes;
    target.width = w;
    target.height = h;
    // Only the main bitmap updates the recording's bitmap size. For history this copy also sets
    // the picture size.
    if (&target == &bitmap) {
        params.bitmapWidth = uint32_t(w);
        params.bitmapHeight = uint32_t(h);
        if (kind == kKindHistory) {
            params.pictureWidth = uint32_t(w);
            params.pictureHeight = uint32_t(h);
        }
    }
    return true;
}

// Outside shared mode this is a plain copy into bitmap. In shared mode, history needs width x
// height x 3 bytes of output, and video wraps the decoder's planes. sharedPicture and the sizes
// change only when a picture was built.
bool CViewerSession::TakePicture(uint8_t kind) {
    if (!sharedPictures_) return CopyPicture(bitmap, kind);
    SharedPicture picture;
    if (kind == kKindHistory) {
        if (historyDecoder.OutputBytes() == 0 || historyDecoder.Output().size() <
            size_t(historyDecoder.Width()) * historyDecoder.Height() * 3)
            return false;
        picture = CPlaybackPicture::FromBgr(historyDecoder.Output().data(), int(historyDecoder.Width()),
                                            int(historyDecoder.Height()));
    } else {
        picture = CPlaybackPicture::FromFrame(video.PlanesFrame());
    }
    if (!picture) return false;
    sharedPicture = std::move(picture);
    params.bitmapWidth = uint32_t(sharedPicture->Width());
    params.bitmapHeight = uint32_t(sharedPicture->Height());
    if (kind == kKindHistory) {
        params.pictureWidth = params.bitmapWidth;
        params.pictureHeight = params.bitmapHeight;
    }
    return true;
}

// Shared mode also switches the video stream to planes only, and leaving the mode drops the held
// picture.
void CViewerSession::SetSharedPictures(bool on) {
    sharedPictures_ = on;
    video.SetPlanesOnly(on);
    if (!on) sharedPicture.reset();
}

bool CViewerSession::ShowFrame(uint32_t f, uint8_t kind) {
    if (f >= params.frameCount) return false;
    if (kind == kKindContinuous || kind == kKindEvent) {
        // A failed picture hand-over does not fail the frame: the texts are still refreshed and
        // true is returned.
        if (!video.FetchSequential(f)) return false;
        TakePicture(kind);
    } else if (kind == kKindHistory) {
        if (!history.LocateFrame(f)) return false;
        if (historyDecoder.Decode(history, f, source.ParamCount()) == 0) {
            TakePicture(kind);
        } else {
            bitmap.Free();
            sharedPicture.reset();
        }
    } else {
        return false;
    }
    RefreshInfo(f, kind, Refresh::Playback);
    NotePosition(frame, frame.gpsValid, frame.latitude, frame.longitude);
    return true;
}

bool CViewerSession::SeekFrame(uint32_t f, uint8_t kind) {
    if (f >= params.frameCount) return false;
    if (kind == kKindContinuous || kind == kKindEvent) {
        if (!video.FetchRandom(f)) return false;
        TakePicture(kind);
        RefreshInfo(f, kind, Refresh::Playback);
        NotePosition(frame, frame.gpsValid, frame.latitude, frame.longitude);
        return true;
    }
    // History has no separate random fetch, so seeking a history frame is the same as showing it.
    return ShowFrame(f, kind);
}

// Uses currentKind and the Export mode, which writes the position even when it is zero. It also
// adds the event text of the located frame.
bool CViewerSession::InfoTextForExport(uint32_t f) {
    if (f >= params.frameCount || (currentKind != kKindContinuous && currentKind != kKindEvent)) return false;
    if (!video.LocateOnly(f)) return false;
    // The heading text shows the real heading (not always north).
    RefreshInfo(f, currentKind, Refresh::Export);
    frame.eventText = EventText(video.Last().event);
    return true;
}

bool CViewerSession::InfoForLastFrame() {
    // An empty recording fails here instead of asking for frame 0 - 1.
    if (params.frameCount == 0) return false;
    return UpdateFrameInfo(params.frameCount - 1, currentKind);
}

// The decoder must report kPictureReady. Shared mode then hands the picture on, planes-only mode
// succeeds without a copy, and otherwise the picture goes into the bitmap.
bool CViewerSession::DecodeSequential(uint32_t f) {
    if (f >= params.frameCount || video.DecodeSequential(f) != kPictureReady) return false;
    if (sharedPictures_) return TakePicture(currentKind);
    // In planes-only mode the picture stays with the video stream (video.Planes).
    return video.PlanesOnly() || CopyPicture(bitmap, currentKind);
}

bool CViewerSession::DecodeRandom(uint32_t f) {
    if (f >= params.frameCount || video.DecodeRandom(f) != kPictureReady) return false;
    if (sharedPictures_) return TakePicture(currentKind);
    return video.PlanesOnly() || CopyPicture(bitmap, currentKind);
}

// Decodes without copying anything; on failure the bitmap size falls back to the picture size.
bool CViewerSession::DecodeOnly(uint32_t f) {
    if (f >= params.frameCount) return false;
    if (video.DecodeRaw(f) != kPictureReady) {
        params.bitmapWidth = params.pictureWidth;
        params.bitmapHeight = params.pictureHeight;
        return false;
    }
    return true;
}

// Only slots 0 to 3 are accepted. r starts at 1, so an unknown kind or a failed history locate
// counts as a failure. A failure frees the slot and clears its bit in slotMask (slot 2 is bit
// 0x4).
bool CViewerSession::DecodeIntoSlot(uint32_t f, uint8_t slot) {
    if (slot > 3 || f >= params.frameCount) return false;
    uint8_t r = 1;
    if (currentKind == kKindHistory) {
        if (history.LocateFrame(f)) r = historyDecoder.Decode(history, f, source.ParamCount());
    } else if (currentKind == kKindContinuous || currentKind == kKindEvent) {
        // The slots hold BGR24 pictures whatever the playback takes.
        const bool planes = video.PlanesOnly();
        video.SetPlanesOnly(false);
        r = video.DecodeRandom(f);
        video.SetPlanesOnly(planes);
    }
    if (r != 0) {
        slots[slot].Free();
        slotMask = uint8_t(slotMask & ~(1u << slot));
        return false;
    }
    // The copy's result is not checked; the slot's bit is set once the decode has succeeded.
    CopyPicture(slots[slot], currentKind);
    slotMask = uint8_t(slotMask | (1u << slot));
    return true;
}

// Fills soundChunk for frame f with the frame's sound when it has any, and otherwise with silence
// as long as the previous chunk. An out-of-range frame clears the length and fails.
bool CViewerSession::LoadSoundChunk(uint32_t f) {
    if (f >= params.frameCount) {
        soundLength = 0;
        return false;
    }
    const uint32_t previous = soundLength;
    soundChunk.clear();
    // Unsigned 8-bit samples are silent at 0x80, signed 16-bit ones at 0.
    const uint8_t silence = params.bitsPerSample == 16 ? 0x00 : 0x80;
    // This local flag hides the member video, so the member is reached as this->video below.
    const bool video = currentKind == kKindContinuous || currentKind == kKindEvent;
    // The sound runs ahead of the picture: a frame beyond what playback has indexed so
    // far is indexed here, or its sound would be taken for missing.
    if (video && !this->video.Entry(f).Indexed()) this->video.LocateOnly(f);
    const FrameEntry e = video ? this->video.Entry(f) : FrameEntry{};
    if (e.soundSize != 0) {
        // The buffer is rounded up to whole 512-byte blocks, while soundLength keeps the real
        // size: 1000 bytes give a 1024-byte buffer with length 1000. A failed read fills the
        // buffer with silence and fails.
        soundChunk.assign((size_t(e.soundSize) + 511) / 512 * 512, 0);
        soundLength = e.soundSize;
        if (!this->video.ReadSound(f, soundChunk)) {
            soundChunk.assign(soundChunk.size(), silence);
            return false;
        }
        return true;
    }
    // No sound for this frame: silence as long as the previous chunk.
    soundLength = previous > 0x7FFFF ? 267 : previous;
    soundChunk.assign(soundLength, silence);
    return true;
}

namespace {

// True on failure.
bool WriteJpegFile(const std::vector<uint8_t>& jpeg, const std::string& fileName) {
    // Checking good() after the write also catches a file that failed to open.
    std::ofstream out(fileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    return !out.good();
}

} // namespace

bool CViewerSession::EncodeJpegToFile(const uint8_t* bgra, size_t sizeEstimate, int width, int height,
                                      const std::string& fileName, const JpegPoll& poll) {
    std::vector<uint8_t> jpeg;
    // A failed encode writes no file and reports failure.
    if (EncodeJpeg(bgra, sizeEstimate, width, height, jpeg, poll) != kDone) return true;
    return WriteJpegFile(jpeg, fileName);
}



uint8_t CViewerSession::EncodeJpegPlanesToMemory(const YuvPlanes& planes, std::vector<uint8_t>& out,
                                                 const JpegPoll& poll) {
    std::vector<uint8_t> jpeg;
    // The size estimate is half of kJpegWidth x kJpegHeight bytes.
    const uint8_t r = EncodeJpegPlanes(planes, size_t(kJpegWidth) * kJpegHeight / 2, jpeg, poll);
    // out is cleared on any result other than kDone and is replaced only on success.
    if (r != kDone) {
        out.clear();
        return r;
    }
    out = std::move(jpeg);
    return kDone;
}

uint8_t CViewerSession::EncodeJpegToMemory(const uint8_t* bgra, size_t sizeEstimate, int width, int height,
                                           std::vector<uint8_t>& out, const JpegPoll& poll) {
    std::vector<uint8_t> jpeg;
    const uint8_t r = EncodeJpeg(bgra, sizeEstimate, width, height, jpeg, poll);
    // Same contract as the planes variant: out is cleared on failure and replaced on success.
    if (r != kDone) {
        out.clear();
        return r;
    }
    out = std::move(jpeg);
    return kDone;
}

// Closes the streams and the decoder, frees every picture and slot, and resets params and frame.
// Resetting frame also forgets the previously noted position.
void CViewerSession::CloseRecording() {
    video.Close();
    history.Close();
    historyDecoder.Close();
    bitmap.Free();
    sharedPicture.reset();
    for (FrameBitmap& s : slots) s.Free();
    slotMask = 0;
    triggerLabels.clear();
    triggerFrames.clear();
    soundChunk.clear();
    soundLength = 0;
    params = RecordingParams{};
    frame = FrameInfo{};
}

} // namespace corvid
