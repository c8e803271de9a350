// The clipboard policy's table of offers through the X11 adapter's reading: a
// raw xcb owner (selection_owner.cpp) offers each row on a private X server,
// and the clipboard worker reads it as the program does.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "platform/x11/clipboard_worker.h"
#include "platform/linux/clipboard/offer_table.h"
#include "x_session.h"

namespace quillbin::e2e {
namespace {

namespace table = linux_desktop::clipboard::offer_table;
using namespace std::chrono_literals;
using linux_desktop::clipboard::ClipboardContents;

table::Recorded recorded(const ClipboardContents& contents) {
    table::Recorded out{contents.types, contents.text, {}, contents.filePaths};
    for (const auto type : {pasteboard_type::rtf, pasteboard_type::html, pasteboard_type::png, pasteboard_type::tiff,
                            pasteboard_type::bmp}) {
        if (auto found = contents.data.find(type); found != contents.data.end()) {
            out.data[std::string(type)] = std::string(found->second.begin(), found->second.end());
        }
    }
    return out;
}

TEST(ClipboardPolicyX11, EveryRowIsRecordedAsTheTableSays) {
    XSession session;
    ASSERT_TRUE(session.ok()) << session.failure();
    int run = 0;
    for (const auto& row : table::rows()) {
        SCOPED_TRACE(row.what);
        std::mutex mutex;
        std::optional<ClipboardContents> delivered;
        std::vector<std::string> logged;
        x11::ClipboardWorker::Options options;
        options.display = session.display();
        options.log = [&](LogLevel, std::string line) {
            std::lock_guard lock(mutex);
            logged.push_back(std::move(line));
        };
        options.deliver = [&](std::uint64_t, ClipboardContents contents) {
            std::lock_guard lock(mutex);
            delivered = std::move(contents);
        };
        x11::ClipboardWorker worker(std::move(options));
        ASSERT_TRUE(worker.connected());

        std::vector<std::string> argv{QUILLBIN_SELECTION_OWNER};
        for (std::size_t i = 0; i < row.offer.size(); ++i) {
            const auto file = session.root() / ("form-" + std::to_string(run) + "-" + std::to_string(i));
            std::ofstream(file, std::ios::binary) << row.offer[i].bytes;
            argv.insert(argv.end(), {"--offer-file", row.offer[i].name, file.string()});
        }
        Process* owner = session.start("owner-" + std::to_string(++run), argv);
        ASSERT_NE(owner, nullptr);
        ASSERT_TRUE(waitFor(
            [&] {
                std::lock_guard lock(mutex);
                return delivered.has_value();
            },
            20s))
            << owner->log();
        std::lock_guard lock(mutex);
        const auto got = recorded(*delivered);
        EXPECT_EQ(got.types, row.expected.types);
        EXPECT_EQ(got.text, row.expected.text);
        EXPECT_EQ(got.data, row.expected.data);
        EXPECT_EQ(got.filePaths, row.expected.filePaths);
        owner->stop();
    }
}

}  // namespace
}  // namespace quillbin::e2e
