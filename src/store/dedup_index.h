#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/clip_item.h"

namespace quillbin {

// Finds the entry that a new entry duplicates without comparing it against every
// entry: text entries by canonical text, image entries by image hash, files
// entries by their path list. Gives the same answer as walking the list from
// the top (the first entry that matches), also when a loaded file broke the
// uniqueness rules. Kept in step with every change of the list.
class DedupIndex {
public:
    // Builds the tables for `items` now, or (lazily) at the first lookup after
    // `invalidate`; building takes as long as normalising every text once.
    void rebuild(const std::vector<ClipItem>& items);
    void invalidate();
    bool built() const { return built_; }
    void ensureBuilt(const std::vector<ClipItem>& items) {
        if (!built_) rebuild(items);
    }
    // Keep an unbuilt index as it is: the next build sees the change anyway.
    void insert(const ClipItem& item);
    void erase(const ClipItem& item);

    // Index in `items` of the first entry that `item` duplicates.
    std::optional<std::size_t> find(const std::vector<ClipItem>& items, const ClipItem& item) const;
    // Index of the first image entry with this hash.
    std::optional<std::size_t> findImage(const std::vector<ClipItem>& items, std::string_view hash) const;

    // The rule itself: same kind, and equal text, hash or path list.
    static bool duplicates(const ClipItem& existing, const ClipItem& item);

private:
    // A key string kept alive by whoever owns its storage.
    struct Ids {
        std::shared_ptr<const void> keyOwner;
        std::vector<Uuid> ids;  // more than one only when a loaded file had duplicates
    };
    using Map = std::unordered_map<std::string_view, Ids>;

    struct Key {
        Map* map = nullptr;
        std::string_view view;
        std::shared_ptr<const void> owner;
    };
    Key keyOf(const ClipItem& item);
    std::optional<std::size_t> firstMatch(const std::vector<ClipItem>& items, const Ids& ids,
                                          const ClipItem& item) const;

    bool built_ = false;
    Map texts_;
    Map hashes_;
    Map paths_;
};

}  // namespace quillbin
