#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/clip_item.h"

namespace quillbin {

// Case-folded NFC copies of the history's texts, kept in step with the history
// so that a search folds only the query, never the entries.
class SearchIndex {
public:
    // `locale` is an ICU locale id; it decides locale-specific case folding.
    explicit SearchIndex(std::string locale);

    // Aligns the index with `items` (same order), folding only entries it has
    // not seen: an entry is known by its id and the size of its text.
    void update(const std::vector<ClipItem>& items);
    // The folded text of items[i] of the last update.
    std::string_view folded(std::size_t i) const { return entries_[i].folded; }

    // The form a query is searched in: trimmed of spaces and tabs, then folded.
    // Empty when nothing but blanks remain.
    std::string foldQuery(std::string_view query) const;

    // True when `foldedQuery` occurs in `foldedText` as whole characters: a match
    // followed by a combining mark (an accent the query lacks) does not count.
    static bool contains(std::string_view foldedText, std::string_view foldedQuery);

private:
    struct Entry {
        Uuid id;
        std::size_t textSize = 0;
        std::string folded;
    };
    bool matches(const Entry& entry, const ClipItem& item) const {
        return entry.id == item.id && entry.textSize == item.text.size();
    }
    void rebuild(const std::vector<ClipItem>& items);

    std::string locale_;
    std::vector<Entry> entries_;
};

}  // namespace quillbin
