// Shows a job's progress on stderr (used when stderr is a terminal).
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "platform/Messages.h"

namespace corvid::cli {

class ProgressPrinter : public IMessageTarget {
public:
    explicit ProgressPrinter(std::string message) : message_(std::move(message)) {}
    void Post(const Message& m) override {
        if (m.id != WM_JOB_PROGRESS) return;
        std::fprintf(stderr, "\r%s %3d%%", message_.c_str(), int(m.wParam));
        std::fflush(stderr);
        shown_ = true;
    }
    // Ends the progress line, if one was shown.
    void End() {
        if (shown_) std::fprintf(stderr, "\n");
    }

private:
    std::string message_;
    bool shown_ = false;
};

} // namespace corvid::cli
