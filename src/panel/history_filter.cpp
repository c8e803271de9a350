/*
 * Folds the query, brings the index up to date unless the query is blank, then walks the items
 * twice, pinned before unpinned, keeping their given order within each group.
 */
#include "panel/history_filter.h"

namespace quillbin {

std::vector<const ClipItem*> HistoryFilter::rows(const std::vector<ClipItem>& items, std::string_view query) {
    std::vector<const ClipItem*> result;
    result.reserve(items.size());

    const std::string needle = index_.foldQuery(query);
    if (!needle.empty()) {
        index_.update(items);
        index_.findMatches(needle, matched_);
    }
    auto take = [&](bool pinned) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            // matched_ is not refreshed for an empty needle, so the needle is tested first.
            if (items[i].pinned == pinned && (needle.empty() || matched_[i])) result.push_back(&items[i]);
        }
    };
    take(true);
    take(false);
    return result;
}

}  // namespace quillbin
