/*
 * Looks up the entry a new one duplicates through three hash tables, keyed by canonical text,
 * normalised image hash and encoded path list. The keys are views, so each table entry also holds
 * the owner of the string its key points into. A hit gives ids rather than positions, because
 * positions shift as the list changes; the list is then walked to turn them into an index. Until
 * the tables are built, insertions and removals do nothing and lookups compare entry by entry.
 */
#include "store/dedup_index.h"

#include <algorithm>

#include "text/unicode.h"

namespace quillbin {

namespace {

// Path lists as one string: each canonical path with its length in front, so
// no two different lists share a key.
std::string pathListKey(const std::vector<std::string>& paths) {
    // For example, {"a", "bc"} becomes "1:a2:bc" and {"ab", "c"} becomes "2:ab1:c", where plain
    // joining would give "abc" for both. Order counts, and an empty list gives an empty key.
    std::string key;
    for (const auto& path : paths) {
        const std::string nfc = text::toNFC(path);
        key += std::to_string(nfc.size());
        key += ':';
        key += nfc;
    }
    return key;
}

bool samePaths(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !text::canonicallyEqual(a[i], b[i])) return false;
    }
    return true;
}

}  // namespace

bool DedupIndex::duplicates(const ClipItem& existing, const ClipItem& item) {
    if (existing.kind != item.kind) return false;
    switch (item.kind) {
        case Kind::text:
            return existing.text == item.text || existing.canonicalText() == item.canonicalText();
        case Kind::image:
            // Images without a hash match nothing, not even each other, which is why keyOf gives
            // them no table.
            return existing.imageHash && item.imageHash &&
                   (*existing.imageHash == *item.imageHash ||
                    text::canonicallyEqual(*existing.imageHash, *item.imageHash));
        case Kind::files: return samePaths(existing.filePaths, item.filePaths);
    }
    return false;
}

DedupIndex::Key DedupIndex::keyOf(const ClipItem& item) {
    switch (item.kind) {
        case Kind::text: {
            auto form = item.canonicalCache.form(item.text);
            // Braced initialisers run left to right, so the view is taken before `form` is moved
            // from; the move hands over ownership and leaves the string where it is.
            return {&texts_, form->value(), std::move(form)};
        }
        case Kind::image: {
            if (!item.imageHash) return {};
            auto owned = std::make_shared<const std::string>(text::toNFC(*item.imageHash));
            return {&hashes_, *owned, std::move(owned)};
        }
        case Kind::files: {
            auto owned = std::make_shared<const std::string>(pathListKey(item.filePaths));
            return {&paths_, *owned, std::move(owned)};
        }
    }
    return {};
}

void DedupIndex::invalidate() {
    texts_.clear();
    hashes_.clear();
    paths_.clear();
    built_ = false;
}

void DedupIndex::rebuild(const std::vector<ClipItem>& items) {
    invalidate();
    // Set before the loop, since insert does nothing while the index is unbuilt.
    built_ = true;
    texts_.reserve(items.size());
    for (const auto& item : items) insert(item);
}

void DedupIndex::insert(const ClipItem& item) {
    if (!built_) return;
    Key key = keyOf(item);
    if (!key.map) return;
    auto [it, inserted] = key.map->try_emplace(key.view);
    // Only the first item with a key supplies its storage; a later one adds just its id, as the
    // stored view still points into the first owner's string.
    if (inserted) it->second.keyOwner = std::move(key.owner);
    it->second.ids.push_back(item.id);
}

// Needs the item with its content and id intact, because the key is computed again from them.
void DedupIndex::erase(const ClipItem& item) {
    if (!built_) return;
    Key key = keyOf(item);
    if (!key.map) return;
    auto it = key.map->find(key.view);
    if (it == key.map->end()) return;
    auto& ids = it->second.ids;
    if (auto pos = std::find(ids.begin(), ids.end(), item.id); pos != ids.end()) ids.erase(pos);
    if (ids.empty()) key.map->erase(it);  // the key's storage goes with its entry
}

std::optional<std::size_t> DedupIndex::firstMatch(const std::vector<ClipItem>& items, const Ids& ids,
                                                  const ClipItem& item) const {
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The id test is cheap and filters first; the full rule then confirms, so an id alone
        // never decides.
        if (std::find(ids.ids.begin(), ids.ids.end(), items[i].id) != ids.ids.end() &&
            duplicates(items[i], item)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> DedupIndex::find(const std::vector<ClipItem>& items,
                                            const ClipItem& item) const {
    if (!built_) {
        // Not built: answer by the walk itself.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (duplicates(items[i], item)) return i;
        }
        return std::nullopt;
    }
    const Map* map = nullptr;
    // Declared outside the switch because `key` may point into it until the lookup is done.
    std::string keyStorage;
    std::string_view key;
    switch (item.kind) {
        case Kind::text:
            map = &texts_;
            key = item.canonicalText();
            break;
        case Kind::image:
            if (!item.imageHash) return std::nullopt;
            map = &hashes_;
            keyStorage = text::toNFC(*item.imageHash);
            key = keyStorage;
            break;
        case Kind::files:
            map = &paths_;
            keyStorage = pathListKey(item.filePaths);
            key = keyStorage;
            break;
    }
    auto it = map->find(key);
    if (it == map->end()) return std::nullopt;
    return firstMatch(items, it->second, item);
}

std::optional<std::size_t> DedupIndex::findImage(const std::vector<ClipItem>& items,
                                                 std::string_view hash) const {
    ClipItem probe;
    probe.kind = Kind::image;
    probe.imageHash = std::string(hash);
    return find(items, probe);
}

}  // namespace quillbin
