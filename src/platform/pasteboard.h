#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/cancellable.h"

namespace quillbin {

// Type identifiers the core reads and writes. An adapter maps its platform's
// formats onto these; any other format it reports under its own name (marker
// types are compared against those names).
namespace pasteboard_type {
inline constexpr std::string_view string = "public.utf8-plain-text";
inline constexpr std::string_view rtf = "public.rtf";
inline constexpr std::string_view html = "public.html";
inline constexpr std::string_view png = "public.png";
inline constexpr std::string_view tiff = "public.tiff";
inline constexpr std::string_view fileURL = "public.file-url";
}  // namespace pasteboard_type

// The system clipboard, used from the main thread only.
class Pasteboard {
public:
    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;
    virtual ~Pasteboard() = default;

    // Moves on with every change by any process, this one included.
    virtual std::int64_t changeCount() = 0;
    // A platform that learns of each outside change as it happens calls
    // `handler` on the main thread after each one, until the returned handle
    // goes away; the store then looks at the clipboard only after a change
    // instead of waking up to poll while nothing happens. One that cannot
    // returns an empty handle, and is polled.
    [[nodiscard]] virtual Cancellable notifyChanges(std::function<void()> handler) {
        (void)handler;
        return {};
    }
    // The type identifiers now offered; empty when there are none.
    virtual std::vector<std::string> types() = 0;
    // Absolute paths of the file URLs offered, in order; empty when none.
    virtual std::vector<std::string> filePaths() = 0;
    // True when at least one file URL is offered (cheaper than filePaths()).
    virtual bool hasFileURLs() = 0;
    // The plain text, if offered.
    virtual std::optional<std::string> string() = 0;
    // The bytes offered under `type` (rtf, html, png or tiff), if any.
    virtual std::optional<Bytes> data(std::string_view type) = 0;

    // Empties the clipboard and takes ownership of it; the change count moves on.
    virtual void clearContents() = 0;
    virtual void setData(Bytes bytes, std::string_view type) = 0;
    virtual void setString(std::string text) = 0;
    virtual void writeFilePaths(std::vector<std::string> paths) = 0;

    // Before the program exits: a platform that reads another program's copy
    // in the background waits (for a bounded time) until a copy being read has
    // arrived and been reported, so that the store's last look finds it.
    virtual void finishReading() {}
};

}  // namespace quillbin
