/*
 * Prints the details of one frame of one recording and can save that frame's picture. The source
 * is analysed into lists, the chosen recording is opened and the frame's info is read. The fields
 * are then printed as one JSON object or as an aligned table. History entries take their own load,
 * info and picture paths in CViewerSession, while continuous and event entries use the export
 * paths. A failed picture write still prints the info but makes the exit status 1.
 */
#include "cli/FrameCommand.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "playback/ListName.h"
#include "playback/ViewerSession.h"
#include "record/TimeText.h"

namespace corvid::cli {

namespace {

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Writes a binary P6 file from a bitmap whose rows are width*3 bytes with no padding, stored blue,
// green, red; each row is reordered to red, green, blue. For a width of 2 each row is 6 bytes.
bool WritePpm(const std::string& path, const FrameBitmap& b) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << b.width << " " << b.height << "\n255\n";
    // One row buffer is reused, so the extra memory is a single row.
    std::vector<uint8_t> row(size_t(b.width) * 3);
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* p = b.pixels.data() + size_t(y) * b.width * 3;
        for (int x = 0; x < b.width; ++x) {
            row[x * 3] = p[x * 3 + 2];
            row[x * 3 + 1] = p[x * 3 + 1];
            row[x * 3 + 2] = p[x * 3];
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
    return out.good();
}

// Encodes the bitmap as one PNG with libavcodec's PNG encoder: one frame is sent and one packet is
// received, and that packet is written whole. The context, frame and packet are freed on every
// path once allocation was tried.
bool WritePng(const std::string& path, const FrameBitmap& b) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = ctx && frame && packet;
    if (ok) {
        ctx->width = b.width;
        ctx->height = b.height;
        ctx->pix_fmt = AV_PIX_FMT_RGB24;
        ctx->time_base = AVRational{1, 1};
        frame->width = b.width;
        frame->height = b.height;
        frame->format = AV_PIX_FMT_RGB24;
        ok = avcodec_open2(ctx, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
    }
    if (ok) {
        for (int y = 0; y < b.height; ++y) {
            const uint8_t* p = b.pixels.data() + size_t(y) * b.width * 3;
            // The frame's rows may be wider than width*3, so each destination row starts at
            // linesize, while the source rows stay packed.
            uint8_t* q = frame->data[0] + size_t(y) * frame->linesize[0];
            for (int x = 0; x < b.width; ++x) {
                q[x * 3] = p[x * 3 + 2];
                q[x * 3 + 1] = p[x * 3 + 1];
                q[x * 3 + 2] = p[x * 3];
            }
        }
        ok = avcodec_send_frame(ctx, frame) >= 0 && avcodec_receive_packet(ctx, packet) >= 0;
    }
    if (ok) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(packet->data), packet->size);
        ok = out.good();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return ok;
}

int Usage() { return UsageError("frame"); }

// Parses base 10 and accepts only the whole string: "12x" fails because end does not reach the
// terminator. "-1", which strtoul would wrap to a huge value, is refused by the first-character
// test.
bool ParseNumber(const std::string& text, unsigned long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 10);
    return end && *end == 0 && text[0] != '-';
}

} // namespace

int RunFrame(const std::vector<std::string>& args) {
    std::string source, list, picture;
    unsigned long index = 0, frameNo = 0;
    bool json = false, haveIndex = false, haveFrame = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--json") {
            json = true;
        } else if (a == "--list" && hasValue) {
            list = args[++i];
        } else if (a == "--index" && hasValue) {
            if (!ParseNumber(args[++i], index)) return Usage();
            haveIndex = true;
        } else if (a == "--frame" && hasValue) {
            if (!ParseNumber(args[++i], frameNo)) return Usage();
            haveFrame = true;
        } else if (a == "--picture" && hasValue) {
            picture = args[++i];
        } else if (!a.empty() && a[0] != '-' && source.empty()) {
            source = a;
        } else {
            return Usage();
        }
    }
    // An unknown or missing list name gives kKindNone and so a usage error.
    const uint8_t kind = KindOfListName(list);
    if (source.empty() || kind == kKindNone || !haveIndex || !haveFrame) return Usage();

    CViewerSession session;
    PickSource(session.source, source);
    const uint8_t r = session.BuildLists(AnalyseControl{});
    if (r != 0) {
        // With --json the failure is also reported on stdout, as an object holding only the
        // result.
        if (json) std::printf("{\"result\": %d}\n", r);
        std::fprintf(stderr, Tr("corvid: %s: the source could not be read (result %d)\n"), source.c_str(), r);
        return 1;
    }
    // The index must be below the list's count: index 3 in a list of 3 entries is refused.
    if (index >= session.source.Count(kind)) {
        std::fprintf(stderr, Tr("corvid: %s: no recording %lu in the %s list\n"), source.c_str(), index, list.c_str());
        return 1;
    }
    session.currentKind = kind;
    session.currentIndex = uint16_t(index);
    const bool loaded = kind == kKindHistory ? session.LoadHistory() : session.LoadRecording();
    if (!loaded) {
        std::fprintf(stderr, Tr("corvid: %s: the recording could not be opened\n"), source.c_str());
        return 1;
    }
    // The bounds test uses the unsigned long value, so a number wider than 32 bits cannot wrap
    // into range before it is checked.
    const uint32_t f = uint32_t(frameNo);
    if (frameNo >= session.params.frameCount) {
        std::fprintf(stderr, Tr("corvid: %s: frame %lu is beyond the recording's %u frames\n"), source.c_str(), frameNo,
                     session.params.frameCount);
        return 1;
    }
    // History frames get their info from UpdateFrameInfo, the other kinds from InfoTextForExport.
    const bool info = kind == kKindHistory ? session.UpdateFrameInfo(f, kind) : session.InfoTextForExport(f);
    if (!info) {
        std::fprintf(stderr, Tr("corvid: %s: frame %u could not be read\n"), source.c_str(), f);
        return 1;
    }
    const FrameInfo fi = session.frame;
    const std::string time = FormatTime(fi.time, TimeForm::Slash);
    // History entries have no event text, so that field is printed empty.
    const std::string event = kind == kKindHistory ? std::string() : fi.eventText;

    int status = 0;
    if (!picture.empty()) {
        // For history a picture counts only if ShowFrame leaves a non-empty bitmap; the other
        // kinds decode the frame directly.
        const bool decoded = kind == kKindHistory ? session.ShowFrame(f, kind) && session.bitmap.bytes > 0
                                                  : session.DecodeRandom(f);
        // Only a name ending in ".ppm" selects PPM; every other name, with or without ".png", is
        // written as PNG.
        const bool ppm = picture.size() >= 4 && picture.compare(picture.size() - 4, 4, ".ppm") == 0;
        if (!decoded || session.bitmap.bytes == 0) {
            std::fprintf(stderr, Tr("corvid: %s: frame %u has no picture\n"), source.c_str(), f);
            status = 1;
        } else if (!(ppm ? WritePpm(picture, session.bitmap) : WritePng(picture, session.bitmap))) {
            std::fprintf(stderr, Tr("corvid: %s: cannot write\n"), picture.c_str());
            status = 1;
        }
    }
    // The string fields go through JsonString; frameCount is the only bare number.
    if (json) {
        std::printf("{\"frameCount\": %u, \"time\": %s, \"accX\": %s, \"accY\": %s, \"accZ\": %s, "
                    "\"latitude\": %s, \"longitude\": %s, \"heading\": %s, \"speed\": %s, \"event\": %s}\n",
                    session.params.frameCount, JsonString(time).c_str(), JsonString(fi.accX).c_str(),
                    JsonString(fi.accY).c_str(), JsonString(fi.accZ).c_str(), JsonString(fi.latitudeText).c_str(),
                    JsonString(fi.longitudeText).c_str(), JsonString(fi.headingText).c_str(),
                    JsonString(fi.speedText).c_str(), JsonString(event).c_str());
    } else {
        std::printf("frameCount  %u\ntime        %s\naccX        %s\naccY        %s\naccZ        %s\n"
                    "latitude    %s\nlongitude   %s\nheading     %s\nspeed       %s\nevent       %s\n",
                    session.params.frameCount, time.c_str(), fi.accX.c_str(), fi.accY.c_str(), fi.accZ.c_str(),
                    fi.latitudeText.c_str(), fi.longitudeText.c_str(), fi.headingText.c_str(),
                    fi.speedText.c_str(), event.c_str());
    }
    return status;
}

} // namespace corvid::cli
