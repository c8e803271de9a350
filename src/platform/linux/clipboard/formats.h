#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillbin::linux_desktop::clipboard {

// The names programs offer clipboard forms under: MIME types on Wayland and
// on X11 alike, and X11's own target names (which Wayland programs and
// XWayland offer too).
namespace names {
inline constexpr std::string_view utf8String = "UTF8_STRING";
inline constexpr std::string_view plainUtf8 = "text/plain;charset=utf-8";
inline constexpr std::string_view plain = "text/plain";
inline constexpr std::string_view latin1String = "STRING";
inline constexpr std::string_view text = "TEXT";
inline constexpr std::string_view rtf = "text/rtf";
inline constexpr std::string_view applicationRtf = "application/rtf";
inline constexpr std::string_view html = "text/html";
inline constexpr std::string_view png = "image/png";
inline constexpr std::string_view tiff = "image/tiff";
// BMP under the names X11 programs offer it (GTK offers all three).
inline constexpr std::string_view bmp = "image/bmp";
inline constexpr std::string_view xBmp = "image/x-bmp";
inline constexpr std::string_view xMsBmp = "image/x-MS-bmp";
inline constexpr std::string_view uriList = "text/uri-list";
inline constexpr std::string_view gnomeCopiedFiles = "x-special/gnome-copied-files";
inline constexpr std::string_view mateCopiedFiles = "x-special/mate-copied-files";
// Password managers mark a secret with this form holding "secret".
inline constexpr std::string_view passwordHint = "x-kde-passwordManagerHint";
}  // namespace names

// The type reported for a copy whose password hint says "secret": one of the
// markers the store keeps nothing of.
inline constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";

// How much of a copy is read. A form larger than its limit is left out whole
// (a cut-off text or picture would not be what was copied).
inline constexpr std::size_t kMaxTextBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMaxRichTextBytes = 2'000'000;  // RTF, HTML
inline constexpr std::size_t kMaxImageBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxFileListBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxHintBytes = 1024;
// An owner silent this long while a form is read: the form is left out.
inline constexpr std::chrono::seconds kSilenceLimit{10};
// Offered names other than the forms read and the markers that are looked at
// per copy; the rest are skipped (the copy itself is still read).
inline constexpr std::size_t kMaxOtherNames = 500;

// The selection protocol's own targets (TARGETS, MULTIPLE, TIMESTAMP,
// SAVE_TARGETS, DELETE, ...): never data, never a type of the copy.
bool isProtocolTarget(std::string_view name);
std::span<const std::string_view> protocolTargets();

// The core type identifier `name` is reported under: the text names, RTF,
// HTML, the pictures and text/uri-list map onto the core's own; any other name
// stands for itself; empty for protocol targets.
std::string coreTypeFor(std::string_view name);

// A name whose presence means the copy is not to be read or kept (the
// concealed and transient markers).
bool isConcealedMarker(std::string_view name);

// The names the reading looks for: the forms it reads and the markers. They
// are never skipped, wherever in a long offer they come.
std::span<const std::string_view> namesOfInterest();
bool isNameOfInterest(std::string_view name);

// How a text name's bytes are encoded; none for text this program cannot
// decode (COMPOUND_TEXT, other character sets). TEXT is UTF-8 unless the
// owner answered it as STRING.
enum class TextEncoding { utf8, latin1, utf16 };
std::optional<TextEncoding> textEncoding(std::string_view name);

}  // namespace quillbin::linux_desktop::clipboard
