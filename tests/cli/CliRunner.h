// Runs the built command-line tools from tests and captures what they print.
#pragma once

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace corvid::test {

struct CommandResult {
    int status = -1;     // exit status, -1 when the command did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadWhole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `command` through the shell with stdout and stderr sent to temporary files.
inline CommandResult RunCommand(const std::string& command) {
    namespace fs = std::filesystem;
    static int counter = 0;
    const fs::path dir = fs::temp_directory_path();
    const fs::path out = dir / ("corvid-cli-out-" + std::to_string(::getpid()) + "-" + std::to_string(counter));
    const fs::path err = dir / ("corvid-cli-err-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    const std::string full = command + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(full.c_str());
    CommandResult r;
    r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    r.out = ReadWhole(out);
    r.err = ReadWhole(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Writes a card image from a JSON scenario with corvid-mkcard; returns the image path
// (empty on failure, with the tool's stderr in `error`).
inline std::filesystem::path BuildCard(const std::string& scenarioJson, const std::string& name,
                                       std::string* error = nullptr) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("corvid-cards-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path json = dir / (name + ".json");
    const fs::path img = dir / (name + ".img");
    std::ofstream(json) << scenarioJson;
    const CommandResult r = RunCommand(std::string("'") + CORVID_MKCARD + "' '" + json.string() + "' '" +
                                       img.string() + "'");
    if (r.status != 0) {
        if (error) *error = r.err;
        return {};
    }
    return img;
}

// The demo card (demo/demo-card.json), built once and kept in the source tree's build
// folder where ./run.sh keeps it too: every test program and build configuration uses
// the same file, rebuilt only when the scenario or the card builder's sources are newer.
// Test processes that ask at the same time wait for the one that builds it.
inline std::filesystem::path DemoCard(std::string* error = nullptr) {
    namespace fs = std::filesystem;
    const fs::path source(CORVID_SOURCE_DIR);
    const fs::path card = source / "build" / "demo-card.img";
    const fs::path scenario = source / "demo" / "demo-card.json";
    fs::create_directories(card.parent_path());
    const int lock = ::open((card.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    auto newest = fs::last_write_time(scenario);
    for (const auto& entry : fs::directory_iterator(source / "tools" / "mkcard"))
        newest = std::max(newest, fs::last_write_time(entry.path()));
    std::error_code ec;
    fs::path result = card;
    if (!fs::exists(card, ec) || fs::last_write_time(card, ec) < newest) {
        const fs::path part = card.string() + "." + std::to_string(::getpid());
        const CommandResult r = RunCommand(std::string("'") + CORVID_MKCARD + "' '" + scenario.string() + "' '" +
                                           part.string() + "'");
        if (r.status == 0) {
            fs::rename(part, card);
        } else {
            if (error) *error = r.err;
            fs::remove(part, ec);
            result.clear();
        }
    }
    if (lock >= 0) {
        ::flock(lock, LOCK_UN);
        ::close(lock);
    }
    return result;
}

} // namespace corvid::test
