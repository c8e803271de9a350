// Capture: which entry a copy makes, in which order the kinds are tried, and
// what is never recorded.
#include <gtest/gtest.h>

#include <zlib.h>

#include "image/bitmap.h"
#include "store/history_codec.h"
#include "store/sha256.h"
#include "store_fixture.h"
#include "support/flat_png.h"

namespace quillbin::testing {
namespace {

using namespace std::string_view_literals;

// Makes an opaque picture whose colours depend on the position and the seed, so the same arguments
// give the same bytes again. With seed 1 the first pixel is 1, 32, 63, 255; larger values wrap at
// 256.
image::Bitmap picture(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
    image::Bitmap bitmap{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::size_t i = 0; i < bitmap.rgba.size(); ++i) {
        bitmap.rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 31 + seed);
    }
    return bitmap;
}

// A failed encoding is reported without ending the test, since the fatal ASSERT macros cannot be
// used in a function that returns a value.
Bytes pngOf(const image::Bitmap& bitmap) {
    Bytes out;
    EXPECT_TRUE(image::encodePNG(bitmap, out));
    return out;
}

// A failed encoding gives empty bytes and no message of its own; it shows up later, when the
// expected entry is missing.
Bytes tiffOf(const image::Bitmap& bitmap) { return image::encodeTIFF(bitmap).value_or(Bytes{}); }

// A PNG signature and header that claim a picture of the given size, with valid
// checksums, followed by nothing useful.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    // The type and the data are collected apart from the length because a PNG checksum covers
    // those two but not the length.
    Bytes chunk = {'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    // Eight bits per channel and colour type 6, which is RGB with alpha, then the default
    // compression, filter and interlace values.
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    const auto crc = static_cast<std::uint32_t>(::crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
    out.insert(out.end(), chunk.begin(), chunk.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
    return out;
}

// Takes a view with a length, so a literal with the sv suffix keeps the NUL at its end.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Runs a started store against a fake clipboard, a fake workspace and a queue whose time moves
// just when a test advances it.
class Capture : public StoreFixture {
protected:
    void SetUp() override {
        makeStore();
        store->start();
        workspace.frontmost = RunningApplication{"Editor", "editor", 7};
    }
    // Puts the offer on the clipboard and lets 0.4 seconds pass, enough for the polling timer to
    // notice it. When this returns, the entry has been recorded or turned down, so tests can look
    // at the store at once.
    void copy(fake::FakePasteboard::Offer offer) {
        pasteboard.simulateCopy(std::move(offer));
        queue.advance(Seconds{0.4});
    }
    // The order of a directory listing is unspecified, so the result is good for counting files,
    // not for picking one by index.
    std::vector<fs::path> imageFiles() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(store->imagesDir())) found.push_back(e.path());
        return found;
    }
    // If a type were listed twice, the later bytes would replace the earlier ones.
    static std::map<std::string, Bytes> data(std::initializer_list<std::pair<std::string_view, Bytes>> entries) {
        std::map<std::string, Bytes> out;
        for (auto& [type, bytes] : entries) out[std::string(type)] = bytes;
        return out;
    }
};

TEST_F(Capture, FilesComeFirstThenTextThenImage) {
    const Bytes png = pngOf(picture(3, 2, 1));
    // One copy offers files, text and a picture together. It makes a single entry of the first
    // kind that fits; the offered string becomes that entry's text.
    copy({.string = "a.txt\nb", .data = data({{pasteboard_type::png, png}}), .filePaths = {"/home/me/a.txt", "/tmp/b/"}});
    ASSERT_EQ(store->items().size(), 1u);
    const ClipItem& files = store->items()[0];
    EXPECT_EQ(files.kind, Kind::files);
    EXPECT_EQ(files.text, "a.txt\nb");
    EXPECT_EQ(files.filePaths, (std::vector<std::string>{"/home/me/a.txt", "/tmp/b/"}));
    EXPECT_EQ(files.sourceApp, "Editor");
    EXPECT_FALSE(files.pinned || files.rtf || files.imageFile || files.imageHash);
    // Relies on the capture falling on the very moment to which copy() moves the clock, so a
    // change to the 0.4 seconds there or to the polling interval can break it.
    EXPECT_EQ(files.date, queue.now());

    // Without files the text wins over the picture. The PNG beside it is ignored and no image file
    // is written.
    copy({.string = " words \n", .data = data({{pasteboard_type::png, png}, {pasteboard_type::rtf, bytesOf("{r}")}})});
    const ClipItem& text = store->items()[0];
    EXPECT_EQ(text.kind, Kind::text);
    EXPECT_EQ(text.text, " words \n");  // as copied, not trimmed
    EXPECT_EQ(text.rtf, bytesOf("{r}"));
    EXPECT_TRUE(imageFiles().empty());

    workspace.frontmost = RunningApplication{"", "nameless", 9};  // an empty name is no name
    // U+2028 and the wide space U+3000 count as blank too. The whole string is therefore blank,
    // and the picture gets its turn.
    copy({.string = " \t\u2028\u3000\r\n", .data = data({{pasteboard_type::png, png}})});
    const ClipItem& image = store->items()[0];
    EXPECT_EQ(image.kind, Kind::image);
    EXPECT_EQ(image.text, "이미지 3×2");
    EXPECT_FALSE(image.sourceApp);
    // The hash is taken over the PNG bytes, which are also what the file holds.
    EXPECT_EQ(image.imageHash, sha256Hex(png));
    ASSERT_TRUE(image.imageFile);
    // The file name is an upper-case UUID of 36 characters followed by ".png".
    EXPECT_TRUE(Uuid::parseUpperCase(image.imageFile->substr(0, 36)));
    EXPECT_EQ(image.imageFile->substr(36), ".png");
    EXPECT_EQ(readText(store->imagesDir() / *image.imageFile), std::string(png.begin(), png.end()));
    // Only the owner may read and write the file, because a copied picture can be private.
    EXPECT_EQ(mode(store->imagesDir() / *image.imageFile), 0600u);
    EXPECT_EQ(store->items().size(), 3u);
}

TEST_F(Capture, MarkedCopiesAreIgnored) {
    for (const auto& marker : ClipboardStore::ignoredTypes()) {
        // The marker stands beside an ordinary type, so a single marker among the offered types is
        // enough to keep the copy out.
        copy({.string = "secret", .extraTypes = {"public.html", marker}});
    }
    EXPECT_TRUE(store->items().empty());
    // One extra letter makes this an ordinary type: markers are compared as whole names, not as
    // prefixes.
    copy({.string = "secret", .extraTypes = {"org.nspasteboard.ConcealedTypeX"}});
    ASSERT_EQ(store->items().size(), 1u);
    // The list stays at one entry because the text equals the one just recorded.
    copy({.string = "secret"});
    EXPECT_EQ(store->items().size(), 1u);
    // Without a check of the count, the loop above would also pass on an empty list of markers.
    EXPECT_EQ(ClipboardStore::ignoredTypes().size(), 6u);
}

TEST_F(Capture, RtfIsKeptUpToTwoMillionBytesAndReadOnlyForText) {
    copy({.string = "small", .data = data({{pasteboard_type::rtf, Bytes(2'000'000, 'r')}})});
    EXPECT_EQ(store->items()[0].rtf->size(), 2'000'000u);
    // One byte over the limit drops the RTF as a whole, not just its tail, and the text is still
    // recorded.
    copy({.string = "large", .data = data({{pasteboard_type::rtf, Bytes(2'000'001, 'r')}})});
    EXPECT_EQ(store->items()[0].text, "large");
    EXPECT_FALSE(store->items()[0].rtf);

    // A blank text and a copy of files have no use for RTF. The counter shows that its data is not
    // even requested, which matters because it can be large.
    const int readsBefore = pasteboard.dataReads(pasteboard_type::rtf);
    copy({.string = "   ", .data = data({{pasteboard_type::rtf, bytesOf("{r}")}})});
    copy({.data = data({{pasteboard_type::rtf, bytesOf("{r}")}}), .filePaths = {"/x"}});
    EXPECT_EQ(pasteboard.dataReads(pasteboard_type::rtf), readsBefore);
}

TEST_F(Capture, HtmlIsKeptBesideTheTextAsUtf8UpToTwoMillionBytes) {
    struct Case {
        const char* what;
        Bytes offered;
        // Empty when no HTML is to be kept; the text of the copy is recorded in that case as well.
        std::optional<std::string> kept;
    };
    // A byte order mark picks the encoding and is not kept. In the little-endian case the units
    // D83D and DE00 join into U+1F600. In the big-endian one D800 has no partner and the last byte
    // is half a unit, so each becomes U+FFFD. In the ill-formed case C3 is replaced but the "("
    // after it survives.
    const std::vector<Case> cases = {
        {"utf-8", bytesOf("<b>굵게</b>"), "<b>굵게</b>"},
        {"utf-8 mark, C string end", bytesOf("\xEF\xBB\xBF<i>x</i>\0"sv), "<i>x</i>"},
        {"utf-16 le", {0xFF, 0xFE, '<', 0, 'p', 0, '>', 0, 0x3D, 0xD8, 0x00, 0xDE}, "<p>\U0001F600"},
        {"utf-16 be, lone surrogate, odd end", {0xFE, 0xFF, 0, 'a', 0xD8, 0x00, 0, 'b', 'c'}, "a\uFFFDb\uFFFD"},
        {"ill-formed utf-8", bytesOf("<b>\xC3\x28\xFF</b>"), "<b>\uFFFD(\uFFFD</b>"},
        {"nothing but NULs", Bytes(3, 0), std::nullopt},
        {"at the cap", Bytes(2'000'000, 'h'), std::string(2'000'000, 'h')},
        {"over the cap", Bytes(2'000'001, 'h'), std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new text for each case keeps the entries apart. With a repeated text, an entry could
        // still hold the HTML of the case before it.
        const std::string text = "text " + std::to_string(n++);
        copy({.string = text, .data = data({{pasteboard_type::html, c.offered}})});
        ASSERT_EQ(store->items()[0].text, text) << c.what;
        EXPECT_EQ(store->items()[0].html, c.kept) << c.what;
    }
    // The saved file reads back with the same HTML.
    store->saveNow();
    const auto saved = decodeHistory(readText(historyPath()));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), store->items().size());
    for (std::size_t i = 0; i < saved->size(); ++i) EXPECT_EQ((*saved)[i].html, store->items()[i].html) << i;
}

TEST_F(Capture, RichFormsComeFromOneCopyAndGoBackAsRecorded) {
    const Bytes rtf = bytesOf("{\\rtf1 x}");
    copy({.string = "x", .data = data({{pasteboard_type::rtf, rtf}, {pasteboard_type::html, bytesOf("<b>x</b>")}})});
    // De-duplication stays by text; a plain copy keeps the rich forms.
    copy({.string = "y"});
    // This copy brings neither RTF nor HTML. It moves the first entry up, and the forms recorded
    // earlier stay with it.
    copy({.string = "x"});
    ASSERT_EQ(store->items().size(), 2u);
    EXPECT_EQ(store->items()[0].rtf, rtf);
    EXPECT_EQ(store->items()[0].html, "<b>x</b>");

    ASSERT_TRUE(store->copyToPasteboard(store->items()[0], false));
    // The richer forms are written before the plain text, and the order is part of what is
    // checked.
    EXPECT_EQ(pasteboard.writeOrder(), (std::vector<std::string>{std::string(pasteboard_type::rtf),
                                                                 std::string(pasteboard_type::html),
                                                                 std::string(pasteboard_type::string)}));
    EXPECT_EQ(pasteboard.data(pasteboard_type::html), bytesOf("<b>x</b>"));
    ASSERT_TRUE(store->copyToPasteboard(store->items()[0], true));  // plain-text paste drops both
    EXPECT_EQ(pasteboard.writeOrder(), std::vector<std::string>{std::string(pasteboard_type::string)});

    // A browser's copy of the same text brings HTML only: the RTF of the
    // earlier copy does not stay beside it.
    copy({.string = "x", .data = data({{pasteboard_type::html, bytesOf("<i>x</i>")}})});
    ASSERT_EQ(store->items().size(), 2u);
    EXPECT_FALSE(store->items()[0].rtf);
    EXPECT_EQ(store->items()[0].html, "<i>x</i>");
    // Now that the RTF is gone from the entry, writing it back offers just HTML and text.
    ASSERT_TRUE(store->copyToPasteboard(store->items()[0], false));
    EXPECT_EQ(pasteboard.writeOrder(), (std::vector<std::string>{std::string(pasteboard_type::html),
                                                                 std::string(pasteboard_type::string)}));
}

TEST_F(Capture, TheSameImageTwiceMovesTheFirstEntryAndWritesNoFile) {
    const Bytes png = pngOf(picture(4, 4, 2));
    copy({.data = data({{pasteboard_type::png, png}})});
    // Puts another entry on top, so the repeated picture really has to move to be first again.
    copy({.string = "between"});
    // Moves the clock so that the new date differs from the first one. The repeat refreshes the
    // date and the source application of the old entry.
    queue.advance(Seconds{10});
    workspace.frontmost = RunningApplication{"Viewer", "", 3};
    copy({.data = data({{pasteboard_type::png, png}})});
    ASSERT_EQ(store->items().size(), 2u);
    EXPECT_EQ(store->items()[0].kind, Kind::image);
    EXPECT_EQ(store->items()[0].date, queue.now());
    EXPECT_EQ(store->items()[0].sourceApp, "Viewer");
    EXPECT_EQ(imageFiles().size(), 1u);
}

TEST_F(Capture, PngAndTiffOfOnePictureMakeOneEntryStoredAsPng) {
    const image::Bitmap bitmap = picture(5, 3, 3);
    copy({.data = data({{pasteboard_type::tiff, tiffOf(bitmap)}})});
    ASSERT_EQ(store->items().size(), 1u);
    const auto stored = readText(store->imagesDir() / *store->items()[0].imageFile);
    const Bytes png = pngOf(bitmap);
    EXPECT_EQ(stored, std::string(png.begin(), png.end()));
    // The TIFF shows another picture on purpose. Had it been used instead of the PNG, there would
    // be a second entry and a second file.
    copy({.data = data({{pasteboard_type::png, png}, {pasteboard_type::tiff, tiffOf(picture(9, 9, 9))}})});
    EXPECT_EQ(store->items().size(), 1u);
    EXPECT_EQ(imageFiles().size(), 1u);
}

// Another program's PNG is kept byte for byte (not made over in this program's
// form), so the hash is that of the offered file; bytes after its end are dropped.
TEST_F(Capture, AnOfferedPngIsKeptAsItCameUpToItsEnd) {
    const std::uint8_t colour[4] = {1, 2, 3, 128};
    const Bytes png = flatPng(30, 20, colour);
    ASSERT_NE(png, pngOf(picture(1, 1, 1)));
    Bytes withJunk = png;
    // Two bytes after the end of the PNG. The expected hash is that of the file without them, so
    // they must be cut off before hashing and storing.
    withJunk.insert(withJunk.end(), {'x', 'y'});
    copy({.data = data({{pasteboard_type::png, withJunk}})});
    ASSERT_EQ(store->items().size(), 1u);
    const ClipItem& image = store->items()[0];
    EXPECT_EQ(image.text, "이미지 30×20");
    EXPECT_EQ(image.imageHash, sha256Hex(png));
    EXPECT_EQ(readText(store->imagesDir() / *image.imageFile), std::string(png.begin(), png.end()));
    copy({.string = "between"});
    // This time the file comes without the extra bytes, yet it matches the entry made from the
    // longer offer.
    copy({.data = data({{pasteboard_type::png, png}})});
    EXPECT_EQ(store->items().size(), 2u) << "the same file again is the same entry";
    EXPECT_EQ(imageFiles().size(), 1u);
}

TEST_F(Capture, UnusableImagesRecordNothing) {
    copy({.data = data({{pasteboard_type::png, bytesOf("not a picture")}})});
    // This claim has a very long side but just 65,536 pixels; the next has shorter sides but a
    // huge area.
    copy({.data = data({{pasteboard_type::png, pngClaiming(65'536, 1)}})});
    copy({.data = data({{pasteboard_type::png, pngClaiming(20'000, 20'000)}})});  // 400 million pixels
    // A little-endian TIFF header that places its directory at offset 8, exactly where these eight
    // bytes end.
    copy({.data = data({{pasteboard_type::tiff, Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}}})});
    const Bytes whole = pngOf(picture(40, 40, 5));
    // The first half of a real PNG: the header is intact and the pixel data breaks off.
    copy({.data = data({{pasteboard_type::png, Bytes(whole.begin(), whole.begin() + whole.size() / 2)}})});
    copy({.extraTypes = {"public.html"}});
    EXPECT_TRUE(store->items().empty());
    EXPECT_TRUE(imageFiles().empty());
    EXPECT_EQ(queue.pendingCount(), 1u) << "only the polling timer; no save";
}

TEST_F(Capture, AnUnwritableImagesFolderLosesTheImageButNotText) {
    fs::remove_all(store->imagesDir());
    // A plain file in place of the folder makes writing below it fail for any user, while changed
    // permissions would not stop root.
    writeText(store->imagesDir(), "a file where the folder was");
    copy({.data = data({{pasteboard_type::png, pngOf(picture(2, 2, 4))}})});
    EXPECT_TRUE(store->items().empty());
    copy({.string = "still works"});
    ASSERT_EQ(store->items().size(), 1u);
    // The failed image is not retried on the next ticks.
    fs::remove(store->imagesDir());
    // With the folder back, a retry would succeed and add a second entry, so the unchanged count
    // shows that there was none.
    fs::create_directory(store->imagesDir());
    queue.advance(Seconds{2});
    EXPECT_EQ(store->items().size(), 1u);
}

TEST_F(Capture, TheImmediateCaptureAtStartMovesAnEqualEntryUp) {
    copy({.string = "old"});
    copy({.string = "new"});
    // The second store learns of these entries through the history file, so they have to be saved
    // before the first store goes away.
    store->saveNow();
    store.reset();
    // Copied while no store exists, so the new one can find it only by looking at the clipboard
    // when it starts.
    pasteboard.simulateCopy({.string = "old"});
    makeStore();
    // Making the store loads the history but does not read the clipboard yet.
    EXPECT_EQ(store->items()[0].text, "new");
    store->start();
    // The queue was not advanced, so start() itself made the capture, without waiting for the
    // first tick.
    EXPECT_EQ(store->items()[0].text, "old");
    EXPECT_EQ(store->items().size(), 2u);
}

}  // namespace
}  // namespace quillbin::testing
