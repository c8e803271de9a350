/*
 * Checks both directions between file paths and a text/uri-list: parsing with its rejections, and
 * writing paths that need escaping. Paths are compared as bytes, and one of them isn't valid
 * UTF-8.
 */
#include "platform/linux/clipboard/uri_list.h"

#include <gtest/gtest.h>

namespace quillbin::linux_desktop::clipboard {
namespace {

TEST(UriList, KeepsOnlyLocalFileUrisDecoded) {
    // A bad line is dropped alone and the lines after it still count. An encoded slash or NUL is
    // refused because no file name can contain either.
    const std::string list =
        "# copied from a file manager\r\n"
        "file:///home/me/a%20b.txt\r\n"
        "file://localhost/tmp/%EB%AC%B8%EC%84%9C.pdf\r\n"
        "FILE:///upper/scheme\n"
        "file://otherhost/share/x\r\n"
        "https://example.com/page\r\n"
        "file:relative/path\r\n"
        "file:///bad%zzescape\r\n"
        "file:///with?query\r\n"
        "file:///nul%00byte\r\n"
        "file:///encoded%2Fslash\r\n"
        "file:///fragment#x\r\n"
        "\r\n"
        "  file:///trimmed  \r\n"
        "file:///last-without-newline";
    EXPECT_EQ(filePathsFromUriList(list),
              (std::vector<std::string>{"/home/me/a b.txt", "/tmp/문서.pdf", "/upper/scheme", "/trimmed",
                                        "/last-without-newline"}));
}

TEST(UriList, EndsAtANulByte) {
    // The length is given because the literal contains a NUL: 11 + 12 + 11 = 34 bytes, so the
    // third line is there to be ignored.
    EXPECT_EQ(filePathsFromUriList(std::string_view("file:///a\r\nfile:///b\0\r\nfile:///c\r\n", 34)),
              (std::vector<std::string>{"/a", "/b"}));
}

TEST(UriList, RoundTripsAwkwardPaths) {
    // "/tmp/%2F" is a literal percent sign, so it must travel as %252F to come back unchanged.
    const std::vector<std::string> paths{"/tmp/a b", "/tmp/100%/#x?y", "/tmp/사진 1.png", "/tmp/line\nbreak",
                                         "/tmp/%2F", "/tmp/not\xff-utf8", "//two/slashes"};
    const std::string list = uriListFromFilePaths(paths);
    EXPECT_EQ(list.find(' '), std::string::npos);
    EXPECT_EQ(filePathsFromUriList(list), paths);
    // Paths no file has are left out.
    EXPECT_EQ(uriListFromFilePaths({"relative/x", std::string("/nul\0byte", 9), "/ok"}), "file:///ok\r\n");
}

}  // namespace
}  // namespace quillbin::linux_desktop::clipboard
