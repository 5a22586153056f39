// Helpers of the card tool tests: a scripted "ask the user", a job host that runs
// jobs on the calling thread, and a comparison of sparse card images that reads
// only the stretches holding data.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "jobs/Job.h"
#include "jobs/JobContext.h"
#include "platform/MessageQueue.h"
#include "tools/UserPrompt.h"

namespace corvid::test {

class ScriptedPrompt : public IUserPrompt {
public:
    std::deque<bool> answers; // consumed in order; an empty script answers yes
    std::vector<std::string> asked, told;

    bool Ask(const std::string&, const std::string& text, bool) override {
        asked.push_back(text);
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void Tell(const std::string&, const std::string& text) override { told.push_back(text); }
    bool WasTold(const std::string& text) const { return std::find(told.begin(), told.end(), text) != told.end(); }
};

// Runs each job on this thread; messages posted before a run reach its queue.
struct SyncHost {
    MessageQueue queue;
    MessageQueue window;
    std::vector<uint8_t> kinds;
    std::vector<int> progress;

    int operator()(IJob& job, uint8_t kind) {
        kinds.push_back(kind);
        JobContext ctx(queue, window, kind);
        const uint8_t code = job.Run(ctx);
        while (auto m = window.Peek())
            if (m->id == WM_JOB_PROGRESS) progress.push_back(int(m->wParam));
        // Kind 19 ends with 0 when done; the format kinds with 1.
        return kind == 19 ? (code == 0 ? 1 : 2) : (code == 1 ? 1 : 2);
    }
};

// Sectors whose bytes differ between two images of the same size (only stretches
// that hold data in either file are read).
inline std::set<uint64_t> DifferingSectors(const std::string& a, const std::string& b) {
    auto extents = [](int fd, uint64_t size) {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        off_t pos = 0;
        while (uint64_t(pos) < size) {
            const off_t data = ::lseek(fd, pos, SEEK_DATA);
            if (data < 0) break;
            off_t hole = ::lseek(fd, data, SEEK_HOLE);
            if (hole < 0) hole = off_t(size);
            out.emplace_back(uint64_t(data) / 512, (uint64_t(hole) + 511) / 512);
            pos = hole;
        }
        return out;
    };
    std::set<uint64_t> diff;
    const int fa = ::open(a.c_str(), O_RDONLY), fb = ::open(b.c_str(), O_RDONLY);
    const uint64_t size = std::filesystem::file_size(a);
    if (fa < 0 || fb < 0 || size != std::filesystem::file_size(b)) {
        diff.insert(UINT64_MAX);
    } else {
        auto all = extents(fa, size);
        auto eb = extents(fb, size);
        all.insert(all.end(), eb.begin(), eb.end());
        std::vector<uint8_t> ba(512 * 256), bb(512 * 256);
        for (auto [first, end] : all) {
            for (uint64_t s = first; s < end; s += 256) {
                const uint64_t n = std::min<uint64_t>(256, end - s);
                ::pread(fa, ba.data(), n * 512, off_t(s * 512));
                ::pread(fb, bb.data(), n * 512, off_t(s * 512));
                for (uint64_t i = 0; i < n; ++i)
                    if (!std::equal(ba.begin() + i * 512, ba.begin() + (i + 1) * 512, bb.begin() + i * 512))
                        diff.insert(s + i);
            }
        }
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return diff;
}

// A blank sparse image of the given sectors.
inline bool MakeBlankImage(const std::string& path, uint64_t sectors) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::ftruncate(fd, off_t(sectors * 512)) == 0;
    ::close(fd);
    return ok;
}

inline bool CopySparse(const std::string& from, const std::string& to) {
    return std::system(("cp --sparse=always '" + from + "' '" + to + "'").c_str()) == 0;
}

} // namespace corvid::test
