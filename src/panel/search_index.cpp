#include "panel/search_index.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>
#include <unordered_map>
#include <utility>

#include "text/unicode.h"

namespace quillbin {

namespace {

struct UuidHash {
    std::size_t operator()(const Uuid& id) const noexcept {
        std::size_t h;
        std::memcpy(&h, id.bytes.data(), sizeof h);  // random bits already
        return h;
    }
};

// True when the character starting at `pos` joins the character before it.
bool continuesCluster(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return false;
    const auto first = static_cast<unsigned char>(s[pos]);
    if (first < 0xC0) return false;  // ASCII never extends a cluster
    int32_t i = static_cast<int32_t>(pos);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    if (c < 0) return false;
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_EXTEND:
        case U_GCB_ZWJ:
        case U_GCB_SPACING_MARK:
            return true;
        default:
            return false;
    }
}

}  // namespace

SearchIndex::SearchIndex(std::string locale) : locale_(std::move(locale)) {}

void SearchIndex::update(const std::vector<ClipItem>& items) {
    if (entries_.size() == items.size()) {
        bool same = true;
        for (std::size_t i = 0; i < items.size() && same; ++i) same = matches(entries_[i], items[i]);
        if (same) return;
    }
    rebuild(items);
}

void SearchIndex::rebuild(const std::vector<ClipItem>& items) {
    std::unordered_map<Uuid, Entry*, UuidHash> known;
    known.reserve(entries_.size());
    for (auto& entry : entries_) known.emplace(entry.id, &entry);

    std::vector<Entry> next;
    next.reserve(items.size());
    for (const auto& item : items) {
        auto it = known.find(item.id);
        if (it != known.end() && it->second && matches(*it->second, item)) {
            next.push_back(std::move(*it->second));
            it->second = nullptr;  // moved from; a duplicate id folds afresh
        } else {
            next.push_back({item.id, item.text.size(), text::foldForSearch(item.text, locale_)});
        }
    }
    entries_ = std::move(next);
}

std::string SearchIndex::foldQuery(std::string_view query) const {
    const auto trimmed = text::trimSpacesAndTabs(query);
    if (trimmed.empty()) return {};
    return text::foldForSearch(trimmed, locale_);
}

bool SearchIndex::contains(std::string_view foldedText, std::string_view foldedQuery) {
    if (foldedQuery.empty()) return true;
    std::size_t from = 0;
    while (from + foldedQuery.size() <= foldedText.size()) {
        const void* hit = memmem(foldedText.data() + from, foldedText.size() - from,
                                 foldedQuery.data(), foldedQuery.size());
        if (!hit) return false;
        const auto pos = static_cast<std::size_t>(static_cast<const char*>(hit) - foldedText.data());
        if (!continuesCluster(foldedText, pos + foldedQuery.size())) return true;
        from = pos + 1;
    }
    return false;
}

}  // namespace quillbin
