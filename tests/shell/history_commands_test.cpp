// What scripts and launchers do to the history, on the fake platform over a
// real store: every command's effect, and the refusals that change nothing.
#include <limits>

#include "app_fixture.h"
#include "image/bitmap.h"
#include "shell/history_commands.h"
#include "store/iso_date.h"

namespace quillbin::testing {
namespace {

using Refusal = HistoryCommands::Refusal;

// Puts the commands on top of a launched program. The helpers unpack results with std::get, which
// throws when a command gave the other kind of answer, so an unexpected refusal or success fails
// the test at once.
class HistoryCommandsTest : public AppFixture {
protected:
    // The order matters: the file must exist before launch() loads it, and the commands need the
    // store that launch() makes.
    void SetUp() override {
        writeHistory(5, {3});  // "entry 0" newest … "entry 4"; entry 3 pinned
        launch();
        commands = std::make_unique<HistoryCommands>(HistoryCommands::Services{
            core->store,
            [](const ClipItem& item, bool plainText, Seconds delay) { Paster::paste(item, plainText, delay.count()); },
            "ko_KR",
            [](std::string_view list) {
                // A stand-in for the platform's parser: one absolute path per file: line.
                std::vector<std::string> paths;
                std::size_t at = 0;
                while (at < list.size()) {
                    auto end = list.find('\n', at);
                    if (end == std::string_view::npos) end = list.size();
                    auto line = list.substr(at, end - at);
                    if (line.starts_with("file:///")) paths.emplace_back(line.substr(7));
                    at = end + 1;
                }
                return paths;
            },
            [](const std::vector<std::string>& paths) {
                std::string list;
                for (const auto& path : paths) list += "file://" + path + "\r\n";
                return list;
            }});
    }
    // The commands refer to the core's store, so they go before the fixture's destructor resets
    // the core.
    void TearDown() override { commands.reset(); }

    // Gives the first match in store order, or an empty string when no entry has the text; the
    // deletion test relies on the empty result.
    std::string idOf(const std::string& text) const {
        for (const auto& item : core->store.items()) {
            if (item.text == text) return item.id.toString();
        }
        return {};
    }
    // The pointer leads to an element of the store's list, so use it at once and do not keep it
    // across a change to the store.
    const ClipItem* itemWithId(const std::string& id) const {
        for (const auto& item : core->store.items()) {
            if (item.id.toString() == id) return &item;
        }
        return nullptr;
    }
    // Rows carry an id and a preview, so the full text is looked up in the store by id.
    std::vector<std::string> listed(std::uint32_t offset, std::uint32_t limit, std::string_view search) {
        std::vector<std::string> out;
        auto page = commands->list(offset, limit, search);
        for (const auto& row : std::get<HistoryCommands::Page>(page).rows) out.push_back(itemWithId(row->id)->text);
        return out;
    }
    static std::string textOf(const HistoryCommands::Result<Bytes>& result) {
        const auto& bytes = std::get<Bytes>(result);
        return std::string(bytes.begin(), bytes.end());
    }
    template <typename T>
    static Refusal refusalOf(const HistoryCommands::Result<T>& result) {
        return std::get<HistoryCommands::Error>(result).refusal;
    }

    // add() answers at once here: the store has no worker, so pictures too.
    HistoryCommands::Result<std::string> addNow(std::string_view type, Bytes data) {
        // Stays empty if the callback has not run. The callback writes to this local by reference,
        // which holds only because add() answers before it returns.
        std::optional<HistoryCommands::Result<std::string>> answer;
        commands->add(type, std::move(data), [&answer](HistoryCommands::Result<std::string> result) {
            answer = std::move(result);
        });
        EXPECT_TRUE(answer.has_value());
        // Without an answer a default error is returned, so the failed expectation is reported and
        // no empty optional is read.
        return answer ? std::move(*answer) : HistoryCommands::Error{};
    }

    std::unique_ptr<HistoryCommands> commands;
};

TEST_F(HistoryCommandsTest, ListsAsThePanelShowsPinnedFirstThenSearchedAndPaged) {
    const auto all = listed(0, 100, "");
    EXPECT_EQ(all, (std::vector<std::string>{"entry 3", "entry 0", "entry 1", "entry 2", "entry 4"}));
    // The offset counts in the shown order: 1 skips the pinned "entry 3", and the limit of 2 then
    // takes "entry 0" and "entry 1".
    EXPECT_EQ(listed(1, 2, ""), (std::vector<std::string>{"entry 0", "entry 1"}));
    // Huge limits and offsets past the end are answered, not allocated.
    const auto max = std::numeric_limits<std::uint32_t>::max();
    // In 32 bits, 3 plus the maximum wraps round to 2, which lies before the offset. A page end
    // computed that way would lose the two entries expected here.
    EXPECT_EQ(listed(3, max, ""), (std::vector<std::string>{"entry 2", "entry 4"}));
    EXPECT_TRUE(listed(max, max, "").empty());
    // The panel's search: trimmed, case-insensitive.
    EXPECT_EQ(listed(0, 10, "  ENTRY 4\t"), (std::vector<std::string>{"entry 4"}));
    auto page = std::get<HistoryCommands::Page>(commands->list(0, 1, "entry"));
    // The total counts the matches before paging: five entries contain "entry", though the limit
    // lets one row through.
    EXPECT_EQ(page.total, 5u);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0]->kind, "text");
    EXPECT_TRUE(page.rows[0]->pinned);
    EXPECT_EQ(page.rows[0]->date, "2024-05-01T09:30:00Z");
    EXPECT_EQ(page.rows[0]->preview, "entry 3");
    EXPECT_EQ(refusalOf(commands->list(0, 10, std::string(HistoryCommands::kMaxSearchBytes + 1, 'a'))),
              Refusal::tooLarge);
}

// Rows are made once and kept between lists: a later list shows what changed
// since, and a page handed out before is not changed under its holder.
TEST_F(HistoryCommandsTest, ARowListedBeforeFollowsItsEntryLater) {
    const auto id = idOf("entry 2");
    // The search matches a single entry, so the first row is that entry wherever it has moved.
    auto firstRow = [&] { return std::get<HistoryCommands::Page>(commands->list(0, 1, "entry 2")).rows.at(0); };
    const auto before = firstRow();
    EXPECT_FALSE(before->pinned);

    fakeQueue.advance(Seconds(61));
    ASSERT_TRUE(std::holds_alternative<HistoryCommands::Done>(commands->copy(id)));  // to the top, dated now
    ASSERT_TRUE(std::holds_alternative<HistoryCommands::Done>(commands->setPinned(id, true)));
    const auto after = firstRow();
    EXPECT_TRUE(after->pinned);
    EXPECT_EQ(after->date, iso_date::format(itemWithId(id)->date));
    EXPECT_NE(after->date, before->date);
    EXPECT_EQ(after->preview, "entry 2");
    // The row handed out earlier still shows the old state after the pin.
    EXPECT_FALSE(before->pinned);
}

TEST_F(HistoryCommandsTest, ReadsEachFormAndRefusesTheMissingOnes) {
    const auto text = idOf("entry 0");
    EXPECT_EQ(textOf(commands->read(text, "text")), "entry 0");
    // Cut after eight characters and joined again, this is an equal id in a new string, so the
    // lookup must go by content.
    EXPECT_EQ(textOf(commands->read(text.substr(0, 8) + std::string(text.substr(8)), "text")), "entry 0");

    const auto files = std::get<std::string>(addNow("text/uri-list", Bytes{'f', 'i', 'l', 'e', ':', '/', '/', '/',
                                                                                   't', 'm', 'p', '/', 'a'}));
    // The added list had no line ending; the formatter above puts one after each path. The text
    // form of the same entry is the bare path and a newline.
    EXPECT_EQ(textOf(commands->read(files, "files")), "file:///tmp/a\r\n");
    EXPECT_EQ(textOf(commands->read(files, "text")), "/tmp/a\n");

    // Three refusals are told apart: a known form that the entry lacks, a form name that is not
    // known, and an id that matches no entry. Form names are case-sensitive, so "TEXT" is a bad
    // form, not a missing one.
    struct Case {
        std::string id;
        std::string form;
        Refusal refusal;
    } cases[] = {
        {text, "html", Refusal::formMissing},
        {text, "rtf", Refusal::formMissing},
        {text, "png", Refusal::formMissing},
        {text, "files", Refusal::formMissing},
        {text, "TEXT", Refusal::badForm},
        {text, "", Refusal::badForm},
        {"", "text", Refusal::unknownEntry},
        {"not-an-id", "text", Refusal::unknownEntry},
        {Uuid::random().toString(), "text", Refusal::unknownEntry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " " + c.form);
        EXPECT_EQ(refusalOf(commands->read(c.id, c.form)), c.refusal);
    }
}

TEST_F(HistoryCommandsTest, AddedImageReadsBackAsThePngTheStoreKept) {
    // Two pixels by one, at four bytes each, make the eight bytes given.
    image::Bitmap bitmap{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    Bytes png;
    ASSERT_TRUE(image::encodePNG(bitmap, png));
    const auto id = std::get<std::string>(addNow("image/png", png));
    EXPECT_EQ(itemWithId(id)->kind, Kind::image);
    EXPECT_EQ(std::get<Bytes>(commands->read(id, "png")), png);
    EXPECT_EQ(refusalOf(commands->read(id, "text")), Refusal::formMissing);
    // The same picture again is the same entry, moved to the top.
    EXPECT_EQ(std::get<std::string>(addNow("IMAGE/PNG", png)), id);
}

TEST_F(HistoryCommandsTest, AddsTextAsACopyAndRefusesWhatItCannotKeep) {
    const auto id = std::get<std::string>(addNow("text/plain;charset=UTF-8", Bytes{'h', 'i'}));
    EXPECT_EQ(core->store.items().front().text, "hi");
    EXPECT_EQ(core->store.items().front().id.toString(), id);
    // Text added by a command carries no source application.
    EXPECT_FALSE(core->store.items().front().sourceApp);
    // An equal text is the same entry.
    EXPECT_EQ(std::get<std::string>(addNow("text/plain", Bytes{'h', 'i'})), id);

    // Taken after the successful adds above, so the comparison at the end covers the refused ones
    // alone.
    const auto before = texts();
    // A supported type whose data yields nothing, such as blank text, bytes that are no picture or
    // a link that is no file, is nothingToKeep. An unsupported type or charset is badType. One
    // byte over the limit is tooLarge.
    struct Case {
        std::string type;
        Bytes data;
        Refusal refusal;
    } cases[] = {
        {"text/plain", Bytes{' ', '\n'}, Refusal::nothingToKeep},
        {"text/plain; charset=latin1", Bytes{'x'}, Refusal::badType},
        {"application/octet-stream", Bytes{'x'}, Refusal::badType},
        {"", Bytes{'x'}, Refusal::badType},
        {"image/png", Bytes{'n', 'o', 't'}, Refusal::nothingToKeep},
        {"text/uri-list", Bytes{'h', 't', 't', 'p', ':', '/', '/', 'x'}, Refusal::nothingToKeep},
        {"text/plain", Bytes(HistoryCommands::kMaxAddBytes + 1, 'x'), Refusal::tooLarge},
    };
    // Not const, because each case's data is moved into the call.
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(refusalOf(addNow(c.type, std::move(c.data))), c.refusal);
    }
    EXPECT_EQ(texts(), before);
}

TEST_F(HistoryCommandsTest, CopyPinDeleteAndClearChangeTheStoreAndUnknownIdsNothing) {
    const auto second = idOf("entry 2");
    ASSERT_TRUE(std::holds_alternative<HistoryCommands::Done>(commands->copy(second)));
    EXPECT_EQ(pasteboard.contents().string, "entry 2");
    EXPECT_EQ(core->store.items().front().text, "entry 2");

    ASSERT_TRUE(std::holds_alternative<HistoryCommands::Done>(commands->setPinned(second, true)));
    // Pinning twice succeeds and leaves the entry pinned: the command sets a state and does not
    // toggle it.
    ASSERT_TRUE(std::holds_alternative<HistoryCommands::Done>(commands->setPinned(second, true)));
    EXPECT_TRUE(itemWithId(second)->pinned);
    ASSERT_TRUE(std::holds_alternative<HistoryCommands::Done>(commands->setPinned(idOf("entry 3"), false)));
    EXPECT_FALSE(itemWithId(idOf("entry 3"))->pinned);

    const auto before = texts();
    const auto stranger = Uuid::random().toString();
    EXPECT_EQ(refusalOf(commands->copy(stranger)), Refusal::unknownEntry);
    EXPECT_EQ(refusalOf(commands->paste(stranger, false)), Refusal::unknownEntry);
    EXPECT_EQ(refusalOf(commands->setPinned(stranger, true)), Refusal::unknownEntry);
    // A path is treated like any other text that is no entry's id.
    EXPECT_EQ(refusalOf(commands->remove("../history.json")), Refusal::unknownEntry);
    EXPECT_EQ(texts(), before);

    ASSERT_TRUE(std::holds_alternative<HistoryCommands::Done>(commands->remove(idOf("entry 4"))));
    EXPECT_TRUE(idOf("entry 4").empty());
    commands->clear();
    // "entry 3" was unpinned above, so "entry 2" is the one pinned entry left for clear() to keep.
    EXPECT_EQ(texts(), (std::vector<std::string>{"entry 2"}));
}

TEST_F(HistoryCommandsTest, PasteTypesThePasteChordAfterTheLauncherLetGo) {
    accessibility.isTrusted = true;
    const auto id = idOf("entry 1");
    ASSERT_TRUE(std::holds_alternative<HistoryCommands::Done>(commands->paste(id, true)));
    EXPECT_EQ(pasteboard.contents().string, "entry 1");
    // The copy is done at once, but the chord waits for the delay, so nothing is typed until the
    // clock moves.
    EXPECT_TRUE(keySynth.posted.empty());
    fakeQueue.advance(HistoryCommands::kPasteDelay);
    EXPECT_EQ(keySynth.posted.size(), 1u);
}

}  // namespace
}  // namespace quillbin::testing
