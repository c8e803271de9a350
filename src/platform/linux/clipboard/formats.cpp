/*
 * Sorts the names programs offer clipboard data under into protocol targets, text, other forms
 * with a core type, concealed markers, and names that stand for themselves. The functions keep no
 * state between calls, so they may be called in any order. X11 target names are compared exactly,
 * while MIME names mostly go through parseMime, which evens out case, blanks and parameters. Being
 * text and being decodable are separate questions: isTextName feeds coreTypeFor and
 * isNameOfInterest, and textEncoding may still answer none for such a name.
 */
#include "platform/linux/clipboard/formats.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/pasteboard.h"

namespace quillbin::linux_desktop::clipboard {

namespace {

constexpr std::array<std::string_view, 10> kProtocolTargets{
    "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
    "NULL",    "LENGTH",   "LIST_LENGTH"};

// The size must match the list: a larger one would pad it with empty views, and an empty name
// would then count as of interest.
constexpr std::array<std::string_view, 16> kNamesOfInterest{
    names::plainUtf8,        names::utf8String,      names::plain, names::latin1String,    names::text,
    names::rtf,              names::applicationRtf,  names::html,  names::png,             names::tiff,
    names::bmp,              names::xBmp,            names::xMsBmp,
    names::uriList,          names::gnomeCopiedFiles, names::mateCopiedFiles};

std::string lowered(std::string_view text) {
    std::string out(text);
    // The cast matters: std::tolower is undefined for negative values, which bytes above 0x7F have
    // where char is signed.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result points into the caller's text and must not outlive it; all blanks give an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A MIME name's type/subtype, lowered, and its charset parameter, lowered and
// unquoted (empty when there is none).
struct MimeName {
    std::string essence;
    std::string charset;
};

// Text/Plain; Charset="UTF-8" gives essence text/plain and charset utf-8. Other parameters are
// passed over, and a repeated charset replaces the earlier one.
MimeName parseMime(std::string_view name) {
    MimeName mime;
    const auto semicolon = name.find(';');
    mime.essence = lowered(trimmed(name.substr(0, semicolon)));
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : name.substr(semicolon + 1);
    while (!rest.empty()) {
        const auto next = rest.find(';');
        const std::string_view parameter = trimmed(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos || lowered(trimmed(parameter.substr(0, equals))) != "charset") continue;
        std::string_view value = trimmed(parameter.substr(equals + 1));
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        mime.charset = lowered(value);
    }
    return mime;
}

// Any charset counts here, even one textEncoding has no answer for.
bool isTextName(std::string_view name) {
    if (name == names::utf8String || name == names::latin1String || name == names::text || name == "COMPOUND_TEXT") {
        return true;
    }
    return parseMime(name).essence == "text/plain";
}

}  // namespace

bool isProtocolTarget(std::string_view name) { return std::ranges::find(kProtocolTargets, name) != kProtocolTargets.end(); }

std::span<const std::string_view> protocolTargets() { return kProtocolTargets; }

std::string coreTypeFor(std::string_view name) {
    // Comes first, since a name like TARGETS would otherwise reach the last line and be reported
    // as a type.
    if (name.empty() || isProtocolTarget(name)) return {};
    if (isTextName(name)) return std::string(pasteboard_type::string);
    const std::string essence = parseMime(name).essence;
    if (essence == names::rtf || essence == names::applicationRtf) return std::string(pasteboard_type::rtf);
    if (essence == names::html) return std::string(pasteboard_type::html);
    if (essence == names::png) return std::string(pasteboard_type::png);
    if (essence == names::tiff) return std::string(pasteboard_type::tiff);
    // The essence is lowered, so names::xMsBmp with its capitals could never match; the lowercase
    // spelling is written out instead.
    if (essence == names::bmp || essence == "image/x-bmp" || essence == "image/x-ms-bmp") {
        return std::string(pasteboard_type::bmp);
    }
    if (essence == names::uriList) return std::string(pasteboard_type::fileURL);
    // The name as offered, with its case and parameters, not the lowered essence.
    return std::string(name);
}

bool isConcealedMarker(std::string_view name) {
    const auto markers = pasteboard_type::concealedMarkers();
    return std::ranges::find(markers, name) != markers.end();
}

std::span<const std::string_view> namesOfInterest() { return kNamesOfInterest; }

bool isNameOfInterest(std::string_view name) {
    return name == names::passwordHint || isConcealedMarker(name) || isTextName(name) ||
           std::ranges::find(kNamesOfInterest, name) != kNamesOfInterest.end();
}

std::optional<TextEncoding> textEncoding(std::string_view name) {
    if (name == names::utf8String || name == names::text) return TextEncoding::utf8;
    if (name == names::latin1String) return TextEncoding::latin1;
    const MimeName mime = parseMime(name);
    if (mime.essence != "text/plain") return std::nullopt;
    // Without a charset: UTF-8, as every current toolkit writes it.
    if (mime.charset.empty() || mime.charset == "utf-8" || mime.charset == "utf8" || mime.charset == "us-ascii") {
        // ASCII bytes are valid UTF-8 unchanged, so us-ascii needs no encoding of its own.
        return TextEncoding::utf8;
    }
    if (mime.charset == "iso-8859-1" || mime.charset == "latin1" || mime.charset == "iso_8859-1") {
        return TextEncoding::latin1;
    }
    // The result does not tell the byte order; utf-16be is not in this list and ends up as none.
    if (mime.charset == "utf-16" || mime.charset == "utf-16le" || mime.charset == "ucs-2") return TextEncoding::utf16;
    return std::nullopt;
}

}  // namespace quillbin::linux_desktop::clipboard
