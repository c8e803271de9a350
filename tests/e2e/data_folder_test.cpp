// What an earlier run or another program left in the data folder does not
// stop the start: a FIFO named history.json (opening it for reading would
// wait for a writer) is kept aside, and the temporary of a save that a kill
// interrupted is removed.
#include <sys/stat.h>

#include <fstream>

#include "quillbin_session.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;

using DataFolder = QuillbinSession;

TEST_F(DataFolder, AFifoHistoryAndAKilledSavesTemporaryDoNotStopTheStart) {
    fs::create_directories(dataDir());
    ASSERT_EQ(::mkfifo(historyFile().c_str(), 0600), 0);
    const fs::path temporary = dataDir() / "history.json.tmp-Ab12Cd";
    std::ofstream(temporary) << R"([{"id":"half-writ)";

    Process* quillbin = startQuillbin();
    ASSERT_NE(quillbin, nullptr);
    // Looked at without opening: the test itself must not block on the FIFO.
    fs::path keptAside;
    ASSERT_TRUE(waitFor(
        [&] {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(dataDir(), ec)) {
                if (entry.path().filename().string().starts_with("history.json.unreadable-")) {
                    keptAside = entry.path();
                }
            }
            return !keptAside.empty() && !fs::exists(fs::symlink_status(historyFile()));
        },
        kDeadline))
        << quillbin->log();
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(keptAside)));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(quillbin->running());

    // The program works on: a copy is recorded in a fresh history file.
    xclipCopy("UTF8_STRING", writeFile("copied.txt", "after the fifo"));
    ASSERT_TRUE(waitForTopText("after the fifo")) << quillbin->log();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(historyFile())));
}

}  // namespace
}  // namespace quillbin::e2e
