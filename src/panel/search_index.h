#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/clip_item.h"

namespace quillbin {

// Case-folded NFC copies of the history's texts, kept in step with the history
// so that a search folds only the query, never the entries. The copies lie end
// to end in one buffer, so a search is one pass over contiguous memory.
class SearchIndex {
public:
    // `locale` is an ICU locale id; it decides locale-specific case folding.
    explicit SearchIndex(std::string locale);

    // Aligns the index with `items` (same order), folding only entries it has
    // not seen: an entry is known by its id and the size of its text.
    void update(const std::vector<ClipItem>& items);
    // The folded text of items[i] of the last update.
    std::string_view folded(std::size_t i) const {
        return std::string_view(corpus_).substr(entries_[i].offset, entries_[i].length);
    }

    // The form a query is searched in: trimmed of spaces and tabs, then folded.
    // Empty when nothing but blanks remain.
    std::string foldQuery(std::string_view query) const;

    // Sets matched[i] for every entry of the last update whose folded text
    // contains `foldedQuery` as whole characters (see text::containsFolded: a
    // match followed by a combining mark the query lacks does not count);
    // `matched` is resized to fit.
    void findMatches(std::string_view foldedQuery, std::vector<char>& matched) const;

private:
    struct Entry {
        Uuid id;
        std::size_t textSize = 0;  // of the original text, to notice a changed entry
        std::size_t offset = 0;    // of the folded text in corpus_
        std::size_t length = 0;
    };
    bool matches(const Entry& entry, const ClipItem& item) const {
        return entry.id == item.id && entry.textSize == item.text.size();
    }
    void rebuild(const std::vector<ClipItem>& items);

    std::string locale_;
    std::vector<Entry> entries_;
    // Every folded text followed by a NUL, which no query contains.
    std::string corpus_;
};

}  // namespace quillbin
