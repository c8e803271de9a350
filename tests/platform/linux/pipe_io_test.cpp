// Reading another program's clipboard through a pipe, and serving ours, on the
// Qt event loop: a writer that stalls or never stops costs a bounded wait.
#include "platform/linux/pipe_io.h"
#include "support/event_loop_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <string>
#include <thread>

namespace quillbin::linux_desktop {
namespace {

using namespace std::chrono_literals;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct Outcome {
    bool finished = false;
    ReadResult result;
};

TEST(PipeReader, ReadsToTheEndWhatTheWriterSendsInPieces) {
    auto pipe = makePipe();
    ASSERT_TRUE(pipe);
    Outcome outcome;
    PipeReader reader(pipe->read, 1 << 20, 10s, [&](ReadResult result) { outcome = {true, std::move(result)}; });
    const std::string first = "한글 첫 조각 ", second(100000, 'x');
    // Bigger than a pipe's buffer: the reader has to come back for more.
    std::thread writer([&, fd = pipe->write] {
        auto writeAll = [fd](const std::string& text) {
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n <= 0) return;
                done += std::size_t(n);
            }
        };
        writeAll(first);
        writeAll(second);
        ::close(fd);
    });
    const bool finished = waitFor([&] { return outcome.finished; });
    writer.join();
    ASSERT_TRUE(finished);
    ASSERT_EQ(outcome.result.end, ReadEnd::complete);
    EXPECT_EQ(outcome.result.bytes, bytesOf(first + second));
}

TEST(PipeReader, GivesUpOnAWriterThatSendsTooMuchOrFallsSilentButNotOnASlowOne) {
    {
        auto pipe = makePipe();
        ASSERT_TRUE(pipe);
        Outcome outcome;
        PipeReader reader(pipe->read, 8, 10s, [&](ReadResult result) { outcome = {true, std::move(result)}; });
        ASSERT_EQ(::write(pipe->write, "nine byte", 9), 9);
        EXPECT_TRUE(waitFor([&] { return outcome.finished; }));
        EXPECT_EQ(outcome.result.end, ReadEnd::tooLarge);
        // Its end is closed at once: the writer learns that nobody reads.
        EXPECT_EQ(writeWithoutSigpipe(pipe->write, "more", 4), -1);
        EXPECT_EQ(errno, EPIPE);
        ::close(pipe->write);
    }
    {
        auto pipe = makePipe();
        ASSERT_TRUE(pipe);
        Outcome outcome;
        PipeReader reader(pipe->read, 1024, 1000ms, [&](ReadResult result) { outcome = {true, std::move(result)}; });
        // Pieces far closer together than the silence allowed (a loaded machine
        // may stall the loop), for longer than it in all.
        for (int i = 0; i < 12; ++i) {
            ASSERT_EQ(::write(pipe->write, "slow", 4), 4);
            waitFor([] { return false; }, 150);
        }
        EXPECT_FALSE(outcome.finished) << "a writer that keeps sending is waited for";
        EXPECT_TRUE(waitFor([&] { return outcome.finished; }));  // and never closes
        EXPECT_EQ(outcome.result.end, ReadEnd::silent);
        EXPECT_TRUE(outcome.result.bytes.empty());
        ::close(pipe->write);
    }
}

TEST(PipeWriter, WritesEverythingThenClosesAndSurvivesAReaderThatLeaves) {
    auto pipe = makePipe();
    ASSERT_TRUE(pipe);
    const auto bytes = std::make_shared<const Bytes>(bytesOf(std::string(300000, 'q')));
    bool written = false;
    PipeWriter writer(pipe->write, bytes, 10s, [&] { written = true; });
    Outcome outcome;
    PipeReader reader(pipe->read, 1 << 20, 10s, [&](ReadResult result) { outcome = {true, std::move(result)}; });
    ASSERT_TRUE(waitFor([&] { return written && outcome.finished; }));
    ASSERT_EQ(outcome.result.end, ReadEnd::complete);
    EXPECT_EQ(outcome.result.bytes, *bytes);

    // A reader that closes its end early: the write fails, without SIGPIPE
    // killing us, and without SIGPIPE being ignored for the whole process.
    auto early = makePipe();
    ASSERT_TRUE(early);
    ::close(early->read);
    bool ended = false;
    PipeWriter orphan(early->write, bytes, 10s, [&] { ended = true; });
    EXPECT_TRUE(waitFor([&] { return ended; }));
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace quillbin::linux_desktop

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
