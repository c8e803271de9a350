#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "panel/search_index.h"
#include "store/clip_item.h"

namespace quillbin {

// The panel's rule for which entries a search shows and in what order: pinned
// entries first, then the others, each newest first, only those whose text
// holds the query (see SearchIndex). The panel and the history's D-Bus
// interface list through it, so a script finds what the panel would show.
class HistoryFilter {
public:
    // `locale` is an ICU locale id; it decides locale-specific case folding.
    explicit HistoryFilter(std::string locale) : index_(std::move(locale)) {}

    // The matching entries of `items` (newest first). The pointers are valid
    // until `items` changes.
    std::vector<const ClipItem*> rows(const std::vector<ClipItem>& items, std::string_view query);

private:
    SearchIndex index_;
    std::vector<char> matched_;  // reused between searches
};

}  // namespace quillbin
