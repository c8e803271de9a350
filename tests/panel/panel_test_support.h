/*
 * Builds the clipboard entries the panel tests use, each with its own id and one fixed date, and
 * reads their texts back for comparison.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/clip_item.h"

namespace quillbin::testing {

// Entries with distinct ids made from a counter, so tests need no random source.
inline ClipItem makeItem(Kind kind, std::string text, bool pinned = false) {
    // Being static inside an inline function, the counter is one object across the whole test
    // program, so ids differ between test files too.
    static std::uint32_t counter = 0;
    ClipItem item;
    ++counter;
    // Lowest byte first: item 258 gets bytes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) item.id.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(counter >> (8 * i));
    item.kind = kind;
    item.text = std::move(text);
    item.pinned = pinned;
    item.date = TimePoint{std::chrono::seconds{1714555800}};
    return item;
}

inline ClipItem textItem(std::string text, bool pinned = false) { return makeItem(Kind::text, std::move(text), pinned); }

inline std::vector<std::string> textsOf(const std::vector<const ClipItem*>& items) {
    std::vector<std::string> texts;
    for (const auto* item : items) texts.push_back(item->text);
    return texts;
}

}  // namespace quillbin::testing
