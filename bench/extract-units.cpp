// Writes the access units of a card's first continuous recording, as they stand on
// the card, to one raw H.264 file (the input of the ffmpeg peer runs of the benches).
// Prints "UNITS n" with the number of units written.
// Usage: extract-units CARD.img OUT.h264
#include <cstdio>
#include <fstream>
#include <vector>

#include "BenchSession.h"
#include "card/CardDevice.h"
#include "playback/ViewerSession.h"

using namespace corvid;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: extract-units CARD.img OUT.h264\n");
        return 2;
    }
    CViewerSession session;
    if (!bench::OpenFirstRecording(session, argv[1])) return 1;
    const uint32_t frames = session.params.frameCount;
    // Locating a frame indexes its segment around it.
    for (uint32_t f = 0; f < frames; ++f)
        if (!session.video.Entry(f).Indexed() && !session.video.LocateOnly(f)) {
            std::fprintf(stderr, "extract-units: frame %u cannot be located\n", f);
            return 1;
        }
    session.video.WaitForBackground();

    CCardDevice card;
    card.isDrive = true;
    if (!card.Open(argv[1])) return 1;
    std::ofstream out(argv[2], std::ios::binary);
    uint32_t units = 0;
    std::vector<uint8_t> data;
    for (uint32_t f = 0; f < frames; ++f) {
        const FrameEntry e = session.video.Entry(f);
        if (!e.HasPicture()) continue;
        // The picture follows its record's sector.
        const uint32_t sectors = (e.pictureSize + 511) / 512;
        data.resize(size_t(sectors) * 512);
        if (!card.ReadSectors(data, (uint64_t(e.pictureSector) + 1) * 512, sectors)) {
            std::fprintf(stderr, "extract-units: frame %u cannot be read\n", f);
            return 1;
        }
        out.write(reinterpret_cast<const char*>(data.data()), e.pictureSize);
        ++units;
    }
    out.close();
    if (!out) return 1;
    std::printf("UNITS %u\n", units);
    return units ? 0 : 1;
}
