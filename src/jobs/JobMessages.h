// The messages a job tells while it runs on its worker thread, kept until the
// window's thread shows them after the job has ended (a message box belongs to that
// thread). Questions are answered "no".
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/UserPrompt.h"

namespace corvid {

class CJobMessages : public IUserPrompt {
public:
    bool Ask(const std::string&, const std::string&, bool) override { return false; }
    void Tell(const std::string& caption, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        told_.emplace_back(caption, text);
    }
    // Hands the kept messages, in the order told, to `prompt` and forgets them.
    void ShowTo(IUserPrompt& prompt) {
        std::vector<std::pair<std::string, std::string>> told;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            told.swap(told_);
        }
        for (const auto& [caption, text] : told) prompt.Tell(caption, text);
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> told_;
};

} // namespace corvid
