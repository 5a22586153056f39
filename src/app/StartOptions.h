// The viewer's command line:
//   corvid-mono [SOURCE [--list continuous|event|history --index I [--frame F] [--play]]]
//               [--stats FILE]
// I and F count from zero, as with `corvid frame`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvid {

struct StartOptions {
    std::string source;
    uint8_t kind = 0;        // 0: only open the source
    uint32_t index = 0;
    uint32_t frame = 0;
    bool play = false;
    std::string statsPath;
};

// False with a message in `error` when the words do not make a start.
bool ParseStartOptions(const std::vector<std::string>& args, StartOptions& options, std::string& error);

inline constexpr const char* kStartUsage =
    "usage: corvid-mono [SOURCE [--list continuous|event|history --index I [--frame F] [--play]]] "
    "[--stats FILE]\n"
    "  SOURCE  a card's mount point or block device, a card image file or a backup folder\n"
    "  I, F    the recording's place in its list and the frame, both counted from 0\n"
    "  --stats FILE  write the playback figures as JSON when the viewer ends\n";

} // namespace corvid
