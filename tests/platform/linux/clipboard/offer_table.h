/*
 * Builds, in memory, a table that pairs each offer (names with raw bytes, in the owner's order)
 * with the types, text, data and file paths expected from it. Most rows are literals, each turning
 * on one decision: line ends, encodings, concealment, file lists, the choice among pictures or a
 * size limit. A last row is generated, because it needs hundreds of names. A reader of the table
 * feeds in the offer and compares all four expected parts, so an empty part is a claim too:
 * nothing may be recorded there.
 */
#pragma once

// Offers as other programs make them, and what this program records of each:
// one table that every session back end's reading is held to.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/clipboard/formats.h"
#include "platform/pasteboard.h"

namespace quillbin::linux_desktop::clipboard::offer_table {

struct Form {
    std::string name;
    std::string bytes;
};

// What the pasteboard's getters answer once the copy is read.
struct Recorded {
    // In the order offered, with aliases merged into one core type: UTF8_STRING and
    // text/plain;charset=utf-8 together give a single text entry.
    std::vector<std::string> types;
    // No value means that no text was recorded, as for a concealed copy or a file list.
    std::optional<std::string> text;
    // A type can be listed in types and have no bytes here, as TIFF beside PNG or RTF over its
    // limit.
    std::map<std::string, std::string> data;  // by core type: rtf, html, png, tiff, bmp
    std::vector<std::string> filePaths;
};

struct Row {
    const char* what;
    std::vector<Form> offer;  // in the owner's order
    Recorded expected;
};

// Starts with the byte order mark FF FE, then writes each unit low byte first: U+D55C becomes 5C
// D5.
inline std::string utf16le(std::u16string_view text) {
    std::string out("\xff\xfe");
    for (char16_t unit : text) {
        out += char(unit & 0xFF);
        out += char(unit >> 8);
    }
    return out;
}

inline std::vector<Row> rows() {
    const std::string text(pasteboard_type::string), html(pasteboard_type::html), rtf(pasteboard_type::rtf),
        png(pasteboard_type::png), tiff(pasteboard_type::tiff), bmp(pasteboard_type::bmp),
        files(pasteboard_type::fileURL);
    const std::string concealed(kConcealedType);
    // Bytes that hold a NUL need an explicit length, as the 8 of the TIFF sample, or the string
    // would end at the NUL.
    std::vector<Row> table = {
        {"CR LF made LF; the protocol's own targets are no types",
         {{"DELETE", "x"},
          {"INSERT_SELECTION", "x"},
          {"INSERT_PROPERTY", "x"},
          {"UTF8_STRING", "line one\r\nline two"},
          {"text/plain;charset=utf-8", "line one\r\nline two"}},
         {{text}, "line one\nline two", {}, {}}},
        {"Latin-1 under STRING alone", {{"STRING", "caf\xe9"}}, {{text}, "café", {}, {}}},
        {"UTF-16 HTML in UTF-8, beside its text",
         {{"text/html", utf16le(u"<b>한</b>")}, {"UTF8_STRING", "한"}},
         {{html, text}, "한", {{html, "<b>한</b>"}}, {}}},
        {"a password marked secret: nothing but the mark",
         {{"text/plain;charset=utf-8", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}},
         {{text, "x-kde-passwordManagerHint", concealed}, std::nullopt, {}, {}}},
        {"a hint that is not \"secret\" leaves the copy readable",
         {{"text/plain;charset=utf-8", "shown"}, {"x-kde-passwordManagerHint", "public"}},
         {{text, "x-kde-passwordManagerHint"}, "shown", {}, {}}},
        {"a concealed marker: nothing read",
         {{"UTF8_STRING", "hidden"}, {"org.nspasteboard.ConcealedType", ""}},
         {{text, "org.nspasteboard.ConcealedType"}, std::nullopt, {}, {}}},
        {"MATE's file list", {{"x-special/mate-copied-files", "copy\nfile:///tmp/a%20b"}},
         {{"x-special/mate-copied-files", files}, std::nullopt, {}, {"/tmp/a b"}}},
        {"an empty uri-list gives way to GNOME's list",
         {{"text/uri-list", "# nothing\r\n"}, {"x-special/gnome-copied-files", "cut\nfile:///tmp/%ED%95%9C"}},
         {{files, "x-special/gnome-copied-files"}, std::nullopt, {}, {"/tmp/한"}}},
        {"one picture: PNG before TIFF",
         {{"image/tiff", std::string("II*\0tiff", 8)}, {"image/png", "\x89PNG\r\n\x1a\npng"}},
         {{tiff, png}, std::nullopt, {{png, "\x89PNG\r\n\x1a\npng"}}, {}}},
        {"BMP under two of the names GTK offers it by: image/bmp read first",
         {{"image/x-MS-bmp", "BMgtk"}, {"image/bmp", "BMbmp"}},
         {{bmp}, std::nullopt, {{bmp, "BMbmp"}}, {}}},
        {"RTF over its limit left out, the text kept",
         {{"text/rtf", std::string(kMaxRichTextBytes + 1, 'r')}, {"UTF8_STRING", "plain"}},
         {{rtf, text}, "plain", {}, {}}},
    };
    // A text offered after 600 made-up names is read; the names past the cap
    // are not looked at.
    Row endless{"a text after 600 made-up names", {}, {}};
    // Only the first kMaxOtherNames names are expected back, so the row exercises the cap only
    // while that constant is below 600.
    for (int i = 0; i < 600; ++i) {
        endless.offer.push_back({"application/x-made-up-" + std::to_string(i), "m"});
        if (i < int(kMaxOtherNames)) endless.expected.types.push_back(endless.offer.back().name);
    }
    endless.offer.push_back({"text/plain;charset=utf-8", "found"});
    // Pushed after the loop, so the text type comes last, although the names before it have used
    // up the cap.
    endless.expected.types.push_back(text);
    endless.expected.text = "found";
    table.push_back(std::move(endless));
    return table;
}

}  // namespace quillbin::linux_desktop::clipboard::offer_table
