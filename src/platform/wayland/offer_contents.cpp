/*
 * Decides what to read of a clipboard offer and turns the forms that were read into answers for
 * the pasteboard's getters. OfferedTypes gathers the announced names within bounds, planRead picks
 * from them, readLimit caps each form and isSecretHint judges the hint. OfferContents then answers
 * from its list of names and its map of forms, doing no reading itself. The format tables below
 * are shared by these steps, so a change to one of them alters what is kept, read, listed and
 * looked up.
 */
#include "platform/wayland/offer_contents.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/pasteboard.h"
#include "platform/linux/clipboard/uri_list.h"
#include "text/utf8.h"

namespace quillbin::wayland {

namespace {

// Preferred first: the UTF-8 names, then the legacy X11 ones Latin-1 may hide behind.
constexpr std::array kTextFormats{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"};
// Alternatives for the same content: planRead takes the first one offered, so their order is the
// preference.
constexpr std::array kRtfFormats{"text/rtf", "application/rtf"};
// Unlike the text and RTF tables these are not alternatives: each one offered is read, in this
// order.
constexpr std::array kOtherReadFormats{"text/html", "image/png", "image/tiff", "text/uri-list"};
// Kept in the offer's list as known names, but left out of the types reported to the core.
constexpr std::array kBookkeepingTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"};
constexpr auto kUriList = "text/uri-list";
constexpr auto kGnomeCopiedFiles = "x-special/gnome-copied-files";
constexpr auto kPasswordHint = "x-kde-passwordManagerHint";
constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";

// Compares the characters, not the pointers, since one side is a string_view.
template <std::size_t N>
bool isOneOf(std::string_view format, const std::array<const char*, N>& names) {
    return std::ranges::any_of(names, [&](const char* name) { return format == name; });
}

// Latin-1 byte values equal the Unicode code points, so each byte becomes one or two UTF-8 bytes
// and no input is invalid. For 0xE9 the top two bits give 0xC0 | 3 = 0xC3 and the low six give
// 0x80 | 0x29 = 0xA9.
std::string latin1ToUtf8(const Bytes& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            text += char(byte);
        } else {
            text += char(0xC0 | (byte >> 6));
            text += char(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// Used both to keep a marker in a long offer and to stop the reading, so the two agree on what a
// marker is.
bool isMarker(std::string_view type) {
    const auto markers = pasteboard_type::concealedMarkers();
    return std::ranges::find(markers, type) != markers.end();
}

// Types worth keeping however many others come before them.
bool isKnown(std::string_view type) {
    return isOneOf(type, kTextFormats) || isOneOf(type, kRtfFormats) || isOneOf(type, kOtherReadFormats) ||
           isOneOf(type, kBookkeepingTargets) || type == kGnomeCopiedFiles || type == kPasswordHint || isMarker(type);
}

}  // namespace

// The hint and the exact names are tested before the image prefix, and a name matching none of
// them gets the last limit.
std::size_t readLimit(std::string_view mimeType) {
    if (mimeType == kPasswordHint) return 1024;
    if (isOneOf(mimeType, kTextFormats)) return std::size_t(32) << 20;
    if (isOneOf(mimeType, kRtfFormats) || mimeType == "text/html") return 2'000'000;
    if (mimeType.starts_with("image/")) return std::size_t(64) << 20;
    if (mimeType == kUriList) return std::size_t(4) << 20;
    return std::size_t(4) << 20;
}

bool isSecretHint(const Bytes& hint) {
    std::string_view text(reinterpret_cast<const char*>(hint.data()), hint.size());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // The match is exact and case-sensitive once outer whitespace is gone: " secret\n" counts,
    // while "Secret" and an empty hint do not.
    return text == "secret";
}

// The count goes up before any check, so skipped() covers empty, overlong, repeated and surplus
// names alike. A name of 255 bytes is kept and one of 256 is not. After 500 unknown types the next
// unknown one is dropped, but "text/plain" still gets in.
void OfferedTypes::add(std::string_view mimeType) {
    ++offered_;
    if (mimeType.empty() || mimeType.size() > kMaxNameBytes) return;
    const bool known = isKnown(mimeType);
    if (!known && others_ >= kMaxOtherTypes) return;
    // A program repeating a type gains nothing by it.
    if (std::ranges::find(kept_, mimeType) != kept_.end()) return;
    // Raised only once the name is sure to be kept, so repeats do not use up places.
    if (!known) ++others_;
    kept_.emplace_back(mimeType);
}

// For "text/html", "TEXT", "text/plain" and "application/rtf" the formats come out as
// "text/plain", "application/rtf", "text/html": the tables set the order, not the offer.
ReadPlan planRead(const std::vector<std::string>& offered) {
    ReadPlan plan;
    auto isOffered = [&](std::string_view name) { return std::ranges::find(offered, name) != offered.end(); };
    // Checked first so that a marked copy returns with neither a hint nor formats to read.
    if (std::ranges::any_of(offered, [](const std::string& type) { return isMarker(type); })) {
        plan.marked = true;
        return plan;
    }
    if (isOffered(kPasswordHint)) plan.hint = kPasswordHint;
    auto firstOffered = [&](const auto& names) {
        const auto found = std::ranges::find_if(names, isOffered);
        if (found != names.end()) plan.formats.emplace_back(*found);
    };
    firstOffered(kTextFormats);
    firstOffered(kRtfFormats);
    for (const char* name : kOtherReadFormats) {
        if (isOffered(name)) plan.formats.emplace_back(name);
    }
    return plan;
}

// Several MIME types can fold into one identifier, which is listed once, where it first appears:
// "UTF8_STRING", "text/html", "text/plain" gives string, then html.
std::vector<std::string> OfferContents::types() const {
    std::vector<std::string> result;
    auto add = [&](std::string type) {
        if (std::ranges::find(result, type) == result.end()) result.push_back(std::move(type));
    };
    for (const auto& format : mimeTypes) {
        if (isOneOf(format, kTextFormats)) {
            add(std::string(pasteboard_type::string));
        } else if (isOneOf(format, kRtfFormats)) {
            add(std::string(pasteboard_type::rtf));
        } else if (format == "text/html") {
            add(std::string(pasteboard_type::html));
        } else if (format == "image/png") {
            add(std::string(pasteboard_type::png));
        } else if (format == "image/tiff") {
            add(std::string(pasteboard_type::tiff));
        } else if (format == kUriList) {
            add(std::string(pasteboard_type::fileURL));
        } else if (!isOneOf(format, kBookkeepingTargets)) {
            // Names without a core identifier pass through unchanged, markers included.
            add(format);
        }
    }
    // Password managers mark secrets with a hint instead of a marker type.
    if (secret) add(std::string(kConcealedType));
    return result;
}

// Empty when no file list was read, even if one was offered.
std::vector<std::string> OfferContents::filePaths() const {
    const auto found = forms.find(kUriList);
    if (found == forms.end()) return {};
    const Bytes& list = *found->second;
    return linux_desktop::clipboard::filePathsFromUriList(std::string_view(reinterpret_cast<const char*>(list.data()), list.size()));
}

// The table's order decides when several text forms are present. Only STRING is taken as Latin-1;
// the others, TEXT included, are treated as UTF-8.
std::optional<std::string> OfferContents::string() const {
    for (const char* format : kTextFormats) {
        const auto found = forms.find(format);
        if (found == forms.end()) continue;
        const Bytes& bytes = *found->second;
        if (std::string_view(format) == "STRING") return latin1ToUtf8(bytes);
        // Invalid UTF-8 comes out with replacement characters, as Qt reads it on X11.
        return utf8::sanitized(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return std::nullopt;
}

// Returns a copy of the bytes as they were read. An empty form is passed over in favour of the
// next name.
std::optional<Bytes> OfferContents::data(std::string_view type) const {
    for (const auto& format : mimeTypesFor(type)) {
        const auto found = forms.find(format);
        if (found != forms.end() && !found->second->empty()) return *found->second;
    }
    return std::nullopt;
}

std::vector<std::string> mimeTypesFor(std::string_view type) {
    if (type == pasteboard_type::string) return {kTextFormats.begin(), kTextFormats.end()};
    if (type == pasteboard_type::rtf) return {kRtfFormats.begin(), kRtfFormats.end()};
    if (type == pasteboard_type::html) return {"text/html"};
    if (type == pasteboard_type::png) return {"image/png"};
    if (type == pasteboard_type::tiff) return {"image/tiff"};
    // Any other type stands for itself, so a custom type is looked up under its own name.
    return {std::string(type)};
}

// The list does not depend on the text, and keeps the table's order.
std::vector<std::string> textMimeTypesWritten() {
    std::vector<std::string> types;
    for (const char* format : kTextFormats) {
        // STRING is Latin-1: offered only when the text fits in it.
        if (std::string_view(format) != "STRING") types.emplace_back(format);
    }
    return types;
}

}  // namespace quillbin::wayland
