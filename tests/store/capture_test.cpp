// Capture: which entry a copy makes, in which order the kinds are tried, and
// what is never recorded.
#include <gtest/gtest.h>

#include <zlib.h>

#include "image/bitmap.h"
#include "store/sha256.h"
#include "store_fixture.h"

namespace quillbin::testing {
namespace {

image::Bitmap picture(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
    image::Bitmap bitmap{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::size_t i = 0; i < bitmap.rgba.size(); ++i) {
        bitmap.rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 31 + seed);
    }
    return bitmap;
}

Bytes pngOf(const image::Bitmap& bitmap) {
    Bytes out;
    EXPECT_TRUE(image::encodePNG(bitmap, out));
    return out;
}

Bytes tiffOf(const image::Bitmap& bitmap) { return image::encodeTIFF(bitmap).value_or(Bytes{}); }

// A PNG signature and header that claim a picture of the given size, with valid
// checksums, followed by nothing useful.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    Bytes chunk = {'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    const auto crc = static_cast<std::uint32_t>(::crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
    out.insert(out.end(), chunk.begin(), chunk.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
    return out;
}

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

class Capture : public StoreFixture {
protected:
    void SetUp() override {
        makeStore();
        store->start();
        workspace.frontmost = RunningApplication{"Editor", "editor", 7};
    }
    void copy(fake::FakePasteboard::Offer offer) {
        pasteboard.simulateCopy(std::move(offer));
        queue.advance(Seconds{0.4});
    }
    std::vector<fs::path> imageFiles() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(store->imagesDir())) found.push_back(e.path());
        return found;
    }
    static std::map<std::string, Bytes> data(std::initializer_list<std::pair<std::string_view, Bytes>> entries) {
        std::map<std::string, Bytes> out;
        for (auto& [type, bytes] : entries) out[std::string(type)] = bytes;
        return out;
    }
};

TEST_F(Capture, FilesComeFirstThenTextThenImage) {
    const Bytes png = pngOf(picture(3, 2, 1));
    copy({.string = "a.txt\nb", .data = data({{pasteboard_type::png, png}}), .filePaths = {"/home/me/a.txt", "/tmp/b/"}});
    ASSERT_EQ(store->items().size(), 1u);
    const ClipItem& files = store->items()[0];
    EXPECT_EQ(files.kind, Kind::files);
    EXPECT_EQ(files.text, "a.txt\nb");
    EXPECT_EQ(files.filePaths, (std::vector<std::string>{"/home/me/a.txt", "/tmp/b/"}));
    EXPECT_EQ(files.sourceApp, "Editor");
    EXPECT_FALSE(files.pinned || files.rtf || files.imageFile || files.imageHash);
    EXPECT_EQ(files.date, queue.now());

    copy({.string = " words \n", .data = data({{pasteboard_type::png, png}, {pasteboard_type::rtf, bytesOf("{r}")}})});
    const ClipItem& text = store->items()[0];
    EXPECT_EQ(text.kind, Kind::text);
    EXPECT_EQ(text.text, " words \n");  // as copied, not trimmed
    EXPECT_EQ(text.rtf, bytesOf("{r}"));
    EXPECT_TRUE(imageFiles().empty());

    workspace.frontmost = RunningApplication{"", "nameless", 9};  // an empty name is no name
    copy({.string = " \t\u2028\u3000\r\n", .data = data({{pasteboard_type::png, png}})});
    const ClipItem& image = store->items()[0];
    EXPECT_EQ(image.kind, Kind::image);
    EXPECT_EQ(image.text, "이미지 3×2");
    EXPECT_FALSE(image.sourceApp);
    EXPECT_EQ(image.imageHash, sha256Hex(png));
    ASSERT_TRUE(image.imageFile);
    EXPECT_TRUE(Uuid::parseUpperCase(image.imageFile->substr(0, 36)));
    EXPECT_EQ(image.imageFile->substr(36), ".png");
    EXPECT_EQ(readText(store->imagesDir() / *image.imageFile), std::string(png.begin(), png.end()));
    EXPECT_EQ(mode(store->imagesDir() / *image.imageFile), 0600u);
    EXPECT_EQ(store->items().size(), 3u);
}

TEST_F(Capture, MarkedCopiesAreIgnored) {
    for (const auto& marker : ClipboardStore::ignoredTypes()) {
        copy({.string = "secret", .extraTypes = {"public.html", marker}});
    }
    EXPECT_TRUE(store->items().empty());
    copy({.string = "secret", .extraTypes = {"org.nspasteboard.ConcealedTypeX"}});
    ASSERT_EQ(store->items().size(), 1u);
    copy({.string = "secret"});
    EXPECT_EQ(store->items().size(), 1u);
    EXPECT_EQ(ClipboardStore::ignoredTypes().size(), 6u);
}

TEST_F(Capture, RtfIsKeptUpToTwoMillionBytesAndReadOnlyForText) {
    copy({.string = "small", .data = data({{pasteboard_type::rtf, Bytes(2'000'000, 'r')}})});
    EXPECT_EQ(store->items()[0].rtf->size(), 2'000'000u);
    copy({.string = "large", .data = data({{pasteboard_type::rtf, Bytes(2'000'001, 'r')}})});
    EXPECT_EQ(store->items()[0].text, "large");
    EXPECT_FALSE(store->items()[0].rtf);

    const int readsBefore = pasteboard.dataReads(pasteboard_type::rtf);
    copy({.string = "   ", .data = data({{pasteboard_type::rtf, bytesOf("{r}")}})});
    copy({.data = data({{pasteboard_type::rtf, bytesOf("{r}")}}), .filePaths = {"/x"}});
    EXPECT_EQ(pasteboard.dataReads(pasteboard_type::rtf), readsBefore);
}

TEST_F(Capture, TheSameImageTwiceMovesTheFirstEntryAndWritesNoFile) {
    const Bytes png = pngOf(picture(4, 4, 2));
    copy({.data = data({{pasteboard_type::png, png}})});
    copy({.string = "between"});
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
    copy({.data = data({{pasteboard_type::png, png}, {pasteboard_type::tiff, tiffOf(picture(9, 9, 9))}})});
    EXPECT_EQ(store->items().size(), 1u);
    EXPECT_EQ(imageFiles().size(), 1u);
}

TEST_F(Capture, UnusableImagesRecordNothing) {
    copy({.data = data({{pasteboard_type::png, bytesOf("not a picture")}})});
    copy({.data = data({{pasteboard_type::png, pngClaiming(65'536, 1)}})});
    copy({.data = data({{pasteboard_type::png, pngClaiming(20'000, 20'000)}})});  // 400 million pixels
    copy({.data = data({{pasteboard_type::tiff, Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}}})});
    copy({.extraTypes = {"public.html"}});
    EXPECT_TRUE(store->items().empty());
    EXPECT_TRUE(imageFiles().empty());
    EXPECT_EQ(queue.pendingCount(), 1u) << "only the polling timer; no save";
}

TEST_F(Capture, AnUnwritableImagesFolderLosesTheImageButNotText) {
    fs::remove_all(store->imagesDir());
    writeText(store->imagesDir(), "a file where the folder was");
    copy({.data = data({{pasteboard_type::png, pngOf(picture(2, 2, 4))}})});
    EXPECT_TRUE(store->items().empty());
    copy({.string = "still works"});
    ASSERT_EQ(store->items().size(), 1u);
    // The failed image is not retried on the next ticks.
    fs::remove(store->imagesDir());
    fs::create_directory(store->imagesDir());
    queue.advance(Seconds{2});
    EXPECT_EQ(store->items().size(), 1u);
}

TEST_F(Capture, TheImmediateCaptureAtStartMovesAnEqualEntryUp) {
    copy({.string = "old"});
    copy({.string = "new"});
    store->saveNow();
    store.reset();
    pasteboard.simulateCopy({.string = "old"});
    makeStore();
    EXPECT_EQ(store->items()[0].text, "new");
    store->start();
    EXPECT_EQ(store->items()[0].text, "old");
    EXPECT_EQ(store->items().size(), 2u);
}

}  // namespace
}  // namespace quillbin::testing
