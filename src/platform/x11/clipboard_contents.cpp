/*
 * Translates between X11 selection targets and the core's clipboard terms, in both directions. For
 * reading, coreTypeFor() names the type a target counts as, and the other converters turn an
 * answer's bytes into UTF-8 text, HTML or file paths. For writing, offerFor() lays contents out as
 * an ordered list of targets with their bytes ready to serve. Nothing here talks to the X server
 * or keeps state between calls.
 */
#include "platform/x11/clipboard_contents.h"

#include <algorithm>
#include <array>

#include "platform/pasteboard.h"
#include "platform/linux/clipboard/uri_list.h"

namespace quillbin::x11 {

namespace {

constexpr std::array kProtocolTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
                                      "INSERT_SELECTION", "INSERT_PROPERTY"};
constexpr std::array kTextTargets{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT",
                                  "COMPOUND_TEXT"};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<const char*, N>& names) {
    return std::ranges::any_of(names, [&](const char* candidate) { return name == candidate; });
}

std::shared_ptr<const Bytes> shared(std::string_view text) {
    return std::make_shared<const Bytes>(text.begin(), text.end());
}

// Latin-1 for the old STRING target; characters outside it become '?'.
std::string latin1FromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence; a stray continuation byte (0x80 to 0xBF)
        // counts as one byte and becomes a single '?'.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length == 2 && i + 1 < text.size()) {
            // Two-byte sequences cover U+0080 to U+00FF: é is C3 A9, and (3 << 6) | 0x29 = 0xE9
            // fits in a byte, while Ā is C4 80, which gives 0x100 and so '?'.
            const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            out += code < 0x100 ? char(code) : '?';
        } else {
            out += length == 1 && lead < 0x80 ? char(lead) : '?';
        }
        i += std::min(length, text.size() - i);
    }
    return out;
}

// Cuts the code into groups of six bits, the lead byte taking what is left at the top: U+20AC
// becomes E2 82 AC. Surrogates are not checked for, so a caller has to replace them first, as
// htmlAsUtf8() does.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

}  // namespace

void ClipboardContents::addType(std::string_view type) {
    // The search keeps the order of first appearance and drops repeats, such as the string type
    // reached from both UTF8_STRING and STRING.
    if (std::ranges::find(types, type) == types.end()) types.emplace_back(type);
}

std::string coreTypeFor(std::string_view target) {
    if (target.empty() || isOneOf(target, kProtocolTargets)) return {};
    if (isOneOf(target, kTextTargets)) return std::string(pasteboard_type::string);
    if (target == "text/rtf" || target == "application/rtf") return std::string(pasteboard_type::rtf);
    if (target == "text/html") return std::string(pasteboard_type::html);
    if (target == "image/png") return std::string(pasteboard_type::png);
    if (target == "image/tiff") return std::string(pasteboard_type::tiff);
    if (target == "text/uri-list") return std::string(pasteboard_type::fileURL);
    // A format in none of the tables keeps its own name, so it can still be listed and offered
    // again under it.
    return std::string(target);
}

std::string textFromTarget(std::string_view target, const Bytes& bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (target == "STRING") {
        std::string out;
        out.reserve(raw.size());
        // Each Latin-1 byte is its own code point, so E9 becomes C3 A9. The loop variable must be
        // unsigned: a negative char would widen to a huge code.
        for (unsigned char c : raw) appendUtf8(out, c);
        return out;
    }
    if (!target.starts_with("text/plain")) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only the CR of a pair is dropped, and its LF is added on the next turn; a lone CR, or
        // one at the very end, stays.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out += raw[i];
    }
    return out;
}

Bytes htmlAsUtf8(Bytes bytes) {
    if (bytes.size() < 2) return bytes;
    const bool little = bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!little && !big) return bytes;
    std::string out;
    out.reserve(bytes.size());
    // Reads two bytes in the order the mark gave, without a bounds check: callers make sure that
    // `at + 1` is inside the buffer.
    auto unit = [&](std::size_t at) -> char16_t {
        return little ? char16_t(bytes[at] | (bytes[at + 1] << 8)) : char16_t((bytes[at] << 8) | bytes[at + 1]);
    };
    // Starts behind the byte order mark; an odd byte left at the end is ignored.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600. The extra step then passes over the low half.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // The unit after the unpaired high half is not consumed, so the next turn decodes
                // it by itself.
                code = 0xFFFD;
            }
        } else if (code >= 0xD800 && code < 0xE000) {
            // Reached by a low half with no high one before it, or a high half with no whole unit
            // after it.
            code = 0xFFFD;
        }
        if (code == 0) break;  // some senders end the text with a NUL
        appendUtf8(out, code);
    }
    return Bytes(out.begin(), out.end());
}

std::vector<std::string> filePathsFromGnomeCopiedFiles(std::string_view answer) {
    const auto firstLineEnd = answer.find('\n');
    // Without a line break there is no URI. The first line is skipped unread, so "copy" and "cut"
    // give the same paths.
    if (firstLineEnd == std::string_view::npos) return {};
    return linux_desktop::clipboard::filePathsFromUriList(answer.substr(firstLineEnd + 1));
}

ClipboardOffer offerFor(const ClipboardContents& contents) {
    ClipboardOffer offer;
    auto add = [&](std::string target, std::string type, std::shared_ptr<const Bytes> bytes) {
        offer.push_back({std::move(target), std::move(type), std::move(bytes)});
    };
    for (const auto& [type, bytes] : contents.data) {
        // One buffer for all the names a type is offered under: both RTF targets point to it. The
        // map yields types in name order, not in the order of `contents.types`.
        auto data = std::make_shared<const Bytes>(bytes);
        if (type == pasteboard_type::rtf) {
            add("text/rtf", "text/rtf", data);
            add("application/rtf", "application/rtf", data);
        } else if (type == pasteboard_type::html) {
            add("text/html", "text/html", data);
        } else if (type == pasteboard_type::png) {
            add("image/png", "image/png", data);
        } else if (type == pasteboard_type::tiff) {
            add("image/tiff", "image/tiff", data);
        } else if (!type.empty()) {
            add(type, type, data);
        }
    }
    // Rich forms before plain text, so a program taking the first one it knows
    // keeps the formatting.
    std::ranges::stable_partition(offer, [](const OfferedTarget& t) {
        return t.target == "text/html" || t.target.ends_with("/rtf");
    });
    // Added after the partition, so text and then files stay behind all the data formats.
    if (contents.text) {
        auto utf8 = shared(*contents.text);
        add("UTF8_STRING", "UTF8_STRING", utf8);
        add("text/plain;charset=utf-8", "text/plain;charset=utf-8", utf8);
        add("text/plain", "text/plain", utf8);
        add("STRING", "STRING", shared(latin1FromUtf8(*contents.text)));
        // TEXT leaves the encoding to the owner, so its answer is typed UTF8_STRING, the one entry
        // here whose type differs from its target.
        add("TEXT", "UTF8_STRING", utf8);
    }
    if (!contents.filePaths.empty()) {
        const std::string uriList = linux_desktop::clipboard::uriListFromFilePaths(contents.filePaths);
        // GNOME-family file managers paste files from their own target only:
        // "copy" and then one URI per line, without a final line break (MATE's
        // Caja reads the same under its own name).
        std::string gnome = "copy\n";
        for (char c : uriList) {
            if (c != '\r') gnome += c;
        }
        if (gnome.ends_with('\n')) gnome.pop_back();
        add("text/uri-list", "text/uri-list", shared(uriList));
        auto copied = shared(gnome);
        add("x-special/gnome-copied-files", "x-special/gnome-copied-files", copied);
        add("x-special/mate-copied-files", "x-special/mate-copied-files", copied);
    }
    return offer;
}

}  // namespace quillbin::x11
