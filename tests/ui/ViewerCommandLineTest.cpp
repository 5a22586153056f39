// corvid-mono started into playback from its command line, as benchmarks and scripts
// use it: the recording plays with its sound on SDL's disk driver, SIGTERM closes the
// viewer cleanly and the figures are written; wrong lists and indexes are said.
#include "playback/ViewerSession.h"
#include "recording/RecordSource.h"
#include "cli/CliRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace corvid {
namespace {

namespace fs = std::filesystem;

const char* kScenario = R"({
  "model": 30, "cardId": "CARD-S", "deviceId": "K22-0010",
  "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [40, 40], "rate": 10, "keyInterval": 10}]}
})";

struct Viewer {
    pid_t pid = -1;
    int status = -1;
};

// Starts corvid-mono with these arguments and extra environment words.
Viewer StartViewer(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log)
{
    std::vector<std::string> all{CORVID_MONO};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment(env);
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Viewer v;
    if (posix_spawn(&v.pid, CORVID_MONO, &actions, nullptr, argv.data(), envp.data()) != 0)
        v.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return v;
}

// Waits up to `seconds` for the viewer to end; false when it did not.
bool WaitEnd(Viewer& v, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (::waitpid(v.pid, &v.status, WNOHANG) == v.pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class ViewerCommandLineTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) / ("corvid-ui-cli-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "config" / "Orvane" / "Corvid Mono");
        fs::create_directories(dir / "runtime");
        fs::permissions(dir / "runtime", fs::perms::owner_all);
        // Full volume: the device gets the recording's bytes unchanged. The map is off:
        // with it on, the viewer would look up the public host it checks the internet with.
        std::ofstream(dir / "config" / "Orvane" / "Corvid Mono" / "pcsw.ini") << "[SVol]\t58\n[Mute]\t0\n[GMPV]\t0\n";
        std::string error;
        card = test::BuildCard(kScenario, "viewer-cli", &error);
        ASSERT_FALSE(card.empty()) << error;
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        fs::remove(card);
    }
    std::vector<std::string> Environment() const
    {
        return {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (dir / "config").string(),
                "XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "HOME=" + dir.string(), "SDL_AUDIODRIVER=disk",
                "SDL_DISKAUDIOFILE=" + (dir / "sound.raw").string()};
    }
    std::string Log() const { return test::ReadWhole(dir / "viewer.log"); }

    fs::path dir, card;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_F(ViewerCommandLineTest, PlaysWithSoundAndWritesItsFiguresOnSigterm)
{
    Viewer v = StartViewer({card.string(), "--list", "continuous", "--index", "0", "--play", "--stats",
                            (dir / "s.json").string()},
                           Environment(), dir / "viewer.log");
    ASSERT_GT(v.pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_EQ(::kill(v.pid, SIGTERM), 0);
    ASSERT_TRUE(WaitEnd(v, 20)) << "the viewer did not end on SIGTERM";
    ASSERT_TRUE(WIFEXITED(v.status)) << Log();
    EXPECT_EQ(WEXITSTATUS(v.status), 0) << Log();

    std::ifstream in(dir / "s.json");
    ASSERT_TRUE(in.good()) << Log();
    const nlohmann::json s = nlohmann::json::parse(in);
    EXPECT_GT(s["seconds"].get<double>(), 1.0);
    EXPECT_GT(s["framesShown"].get<int>(), 5);
    EXPECT_GT(s["picturesDecoded"].get<int>(), 5);
    EXPECT_GT(s["ticks"].get<int>(), 5);
    // A sanitizer build runs several times slower, beside other tests on a small
    // machine: it may fall behind the device now and then, which the figures say.
    if (kSanitized && s["ticksLost"].get<int>() > 0)
        GTEST_SKIP() << "this sanitizer build fell behind the sound device (" << s["ticksLost"].get<int>()
                     << " frames of sound lost): no unbroken sound to compare";
    EXPECT_EQ(s["ticksLost"].get<int>(), 0);

    // The sound that reached the device: the recording's PCM, frame after frame.
    CViewerSession session;
    PickSource(session.source, card.string());
    ASSERT_EQ(session.BuildLists(AnalyseControl{}), 0);
    session.currentKind = kKindContinuous;
    session.currentIndex = 0;
    ASSERT_TRUE(session.LoadRecording());
    std::vector<uint8_t> expected;
    for (uint32_t f = 0; f < session.params.frameCount; ++f) {
        ASSERT_TRUE(session.LoadSoundChunk(f));
        expected.insert(expected.end(), session.soundChunk.begin(), session.soundChunk.begin() + session.soundLength);
    }
    const std::string played = test::ReadWhole(dir / "sound.raw");
    ASSERT_GT(played.size(), expected.size() / 8) << "little or no sound reached the device";
    // After the silent lead-in the bytes follow the recording's from its start.
    const size_t frameBytes = expected.size() / session.params.frameCount;
    ASSERT_GT(frameBytes, 64u);
    const size_t start = played.find(std::string(expected.begin(), expected.begin() + 64));
    ASSERT_NE(start, std::string::npos) << "the first frame's sound never reached the device";
    EXPECT_EQ(played.find_first_not_of(char(0x80)), start + played.substr(start).find_first_not_of(char(0x80)));
    const size_t compared = std::min(expected.size(), played.size() - start);
    ASSERT_GT(compared, 10 * frameBytes);
    size_t same = 0;
    for (size_t i = 0; i < compared; ++i)
        same += uint8_t(played[start + i]) == expected[i];
    // The tail may hold the silence written when playback stopped.
    EXPECT_GE(same, compared - 2 * frameBytes) << "of " << compared << " bytes";
}

TEST_F(ViewerCommandLineTest, WrongListOrIndexIsSaidAndTheViewerStaysOnTheLists)
{
    const struct {
        std::vector<std::string> words;
        const char* said;
        bool startsViewer;
    } cases[] = {
        {{"--list", "event", "--index", "0"}, "no recording 0", true},
        {{"--list", "continuous", "--index", "0", "--frame", "999"}, "beyond", true},
        {{"--list", "parked", "--index", "0"}, "unknown list", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{card.string()};
        args.insert(args.end(), c.words.begin(), c.words.end());
        Viewer v = StartViewer(args, Environment(), dir / "viewer.log");
        ASSERT_GT(v.pid, 0);
        if (c.startsViewer) {
            for (int i = 0; i < 100 && Log().find(c.said) == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Still running: the viewer stays open.
            EXPECT_FALSE(WaitEnd(v, 1));
            ::kill(v.pid, SIGTERM);
            ASSERT_TRUE(WaitEnd(v, 20));
            EXPECT_EQ(WEXITSTATUS(v.status), 0);
        } else {
            ASSERT_TRUE(WaitEnd(v, 20));
            EXPECT_EQ(WEXITSTATUS(v.status), 2);
        }
        EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
    }
}

} // namespace
} // namespace corvid
