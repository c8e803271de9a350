#include "desktop/thread_background_work.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/event_loop_wait.h"

namespace quillbin::desktop {
namespace {

// Work runs off the main thread in the order given; each `done` runs on the
// main thread after its work, in the same order; finish() runs them before it
// returns, without the event loop.
TEST(ThreadBackgroundWork, RunsWorkInOrderOffTheMainThreadAndEachDoneOnIt) {
    ThreadBackgroundWork worker;
    const auto main = std::this_thread::get_id();
    std::string worked;  // written by the worker only, read once its dones ran
    std::string done;
    std::atomic<bool> offMain{true};
    for (const char name : std::string("abc")) {
        worker.submit(
            [&, name] {
                if (std::this_thread::get_id() == main) offMain = false;
                worked += name;
            },
            [&, name] {
                EXPECT_EQ(std::this_thread::get_id(), main);
                done += name;
            });
    }
    ASSERT_TRUE(waitFor([&] { return done.size() == 3; }, 5000));
    EXPECT_EQ(done, "abc");
    EXPECT_EQ(worked, "abc");
    EXPECT_TRUE(offMain);

    for (const char name : std::string("de")) {
        worker.submit([&, name] { worked += name; }, [&, name] { done += name; });
    }
    worker.finish(Seconds{5});
    EXPECT_EQ(done, "abcde");
}

TEST(ThreadBackgroundWork, NoDoneRunsOnceTheWorkerIsGone) {
    std::atomic<bool> worked{false};
    bool done = false;
    {
        ThreadBackgroundWork worker;
        worker.submit([&] { worked = true; }, [&] { done = true; });
        while (!worked) std::this_thread::yield();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
}

}  // namespace
}  // namespace quillbin::desktop
