// The harness leaves nothing behind: a session ends what its programs forked
// away and removes its folder, a test past its deadline does the same before it
// fails, and the test command's check lists, ends and fails on what a run left.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "process_tree.h"
#include "x_session.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool running(pid_t pid) {
    return std::ranges::any_of(listProcesses(), [&](const ProcessInfo& info) { return info.pid == pid; });
}

// Starts a shell in the session that leaves a sleeper behind; the sleeper's pid.
pid_t leaveASleeper(XSession& session) {
    const fs::path pidFile = session.root() / "sleeper.pid";
    Process* shell = session.start("sleeper", {"sh", "-c", "sleep 1000 & echo $! > '" + pidFile.string() + "'"});
    if (!shell || !shell->wait(10s)) return -1;
    std::ifstream in(pidFile);
    pid_t pid = -1;
    in >> pid;
    return pid;
}

TEST(Harness, ASessionEndsWhatItsProgramsForkedAwayAndRemovesItsFolder) {
    pid_t sleeper = -1;
    fs::path root;
    {
        XSession session;
        ASSERT_TRUE(session.ok()) << session.failure();
        root = session.root();
        sleeper = leaveASleeper(session);
        ASSERT_GT(sleeper, 0);
        // Reparented here, not to PID 1, once its shell has gone.
        EXPECT_TRUE(waitFor(
            [&] {
                const auto below = descendantsOf(::getpid());
                return std::ranges::any_of(below, [&](const ProcessInfo& info) { return info.pid == sleeper; });
            },
            5s));
    }
    EXPECT_FALSE(running(sleeper));
    EXPECT_FALSE(fs::exists(root));
}

TEST(HarnessDeathTest, ATestPastItsDeadlineEndsItsSessionAndFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying test runs in a process of its own (started afresh): it finds
    // where to note its sleeper and folder in the environment.
    ::setenv("QUILLBIN_E2E_DEADLINE_NOTE",
             (fs::temp_directory_path() / ("quillbin-deadline-" + std::to_string(::getpid()))).c_str(), 0);
    const fs::path note = std::getenv("QUILLBIN_E2E_DEADLINE_NOTE");
    EXPECT_EXIT(
        {
            ::setenv("QUILLBIN_E2E_TEST_DEADLINE_S", "15", 1);
            class Hung : public XSessionTest {
            public:
                void TestBody() override {}
                void hang(const fs::path& where) {
                    SetUp();
                    std::ofstream(where) << leaveASleeper(*session) << " " << session->root().string();
                    while (true) ::pause();
                }
            } hung;
            hung.hang(std::getenv("QUILLBIN_E2E_DEADLINE_NOTE"));
        },
        testing::ExitedWithCode(1), "ran past its deadline");
    std::ifstream in(note);
    pid_t sleeper = -1;
    std::string root;
    in >> sleeper >> root;
    fs::remove(note);
    ASSERT_GT(sleeper, 0);
    EXPECT_FALSE(running(sleeper));
    EXPECT_FALSE(fs::exists(root));
}

TEST(LeftoverCheck, ListsEndsAndFailsOnWhatARunLeftBehind) {
    char pattern[] = "/tmp/quillbin-check-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const fs::path tmp = pattern;
    const fs::path log = tmp.string() + ".log";
    const std::string script = "mkdir '" + (tmp / "left-folder").string() + "'; sleep 1000 & echo $! > '" +
                               tmp.string() + ".pid'; exit 0";
    auto check = Process::spawn({{QUILLBIN_LEFTOVER_CHECK, "--tmp", tmp.string(), "--", "sh", "-c", script},
                                 {"PATH=/usr/bin:/bin"},
                                 log,
                                 {}});
    ASSERT_TRUE(check);
    const auto status = check->wait(30s);
    std::ifstream in(tmp.string() + ".pid");
    pid_t sleeper = -1;
    in >> sleeper;
    const std::string said = check->log();
    fs::remove(tmp.string() + ".pid");
    fs::remove(log);
    EXPECT_EQ(status, 1) << said;
    EXPECT_TRUE(contains(said, "sleep 1000")) << said;
    EXPECT_TRUE(contains(said, "left-folder")) << said;
    EXPECT_FALSE(running(sleeper));
    EXPECT_TRUE(fs::is_empty(tmp));
    fs::remove(tmp);

    // A run that leaves nothing passes, and a failing run keeps its own status.
    for (const auto& [command, expected] : {std::pair{"exit 0", 0}, std::pair{"exit 3", 3}}) {
        auto clean = Process::spawn({{QUILLBIN_LEFTOVER_CHECK, "--tmp", "/nonexistent", "--", "sh", "-c", command},
                                     {"PATH=/usr/bin:/bin"},
                                     "/dev/null",
                                     {}});
        ASSERT_TRUE(clean);
        EXPECT_EQ(clean->wait(30s), expected) << command;
    }
}

}  // namespace
}  // namespace quillbin::e2e
