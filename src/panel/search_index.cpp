/*
 * Keeps the folded texts in one string, each ended by a NUL, so that a search is normally one scan
 * over all entries. update() must run before findMatches() with the same items, because the match
 * flags go by position. When something changed, rebuild() copies the folded text of entries it
 * already knows and folds the rest. The needle has to come from foldQuery(), so that both sides
 * are folded alike.
 */
#include "panel/search_index.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "store/uuid_hash.h"
#include "text/unicode.h"

namespace quillbin {

namespace {

// How common a byte is in folded text (higher is more common): the search
// scans for the needle's rarest byte with memchr, which is far faster than
// comparing at every position.
int commonness(unsigned char byte) {
    static constexpr std::string_view kLettersByFrequency = "zqxjkvbpygfwmucldrhsnioate";
    if (byte == ' ') return 100;
    if (byte >= 0x80 && byte <= 0xBF) return 90;  // UTF-8 continuation bytes
    if (byte >= 0xEA && byte <= 0xED) return 80;  // lead bytes of Hangul syllables
    if (const auto at = kLettersByFrequency.find(char(byte)); at != std::string_view::npos) {
        // The position is the score: "z" gets 40 and "e" gets 65.
        return 40 + int(at);
    }
    if (byte >= '0' && byte <= '9') return 30;
    return 10;
}

// Where `needle` (not empty, without NUL) next occurs in `haystack` at or after `from`.
std::size_t findFrom(std::string_view haystack, std::string_view needle, std::size_t from, std::size_t rare) {
    const char* const begin = haystack.data();
    const char* const end = begin + haystack.size();
    const char rareByte = needle[rare];
    // Starting `rare` bytes further on keeps every candidate start at or after `from`.
    const char* cursor = begin + from + rare;
    while (cursor < end) {
        const auto* hit = static_cast<const char*>(std::memchr(cursor, rareByte, std::size_t(end - cursor)));
        if (!hit) return std::string_view::npos;
        const char* start = hit - rare;
        // The length test comes first so that memcmp does not read past the end of the haystack.
        if (std::size_t(end - start) >= needle.size() && std::memcmp(start, needle.data(), needle.size()) == 0) {
            return std::size_t(start - begin);
        }
        cursor = hit + 1;
    }
    return std::string_view::npos;
}

// For "size" this gives 2, the "z"; a hit at byte 12 then means a candidate start at 10. Ties keep
// the earliest byte.
std::size_t rarestByteIndex(std::string_view needle) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < needle.size(); ++i) {
        if (commonness(static_cast<unsigned char>(needle[i])) < commonness(static_cast<unsigned char>(needle[best]))) {
            best = i;
        }
    }
    return best;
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
    std::unordered_map<Uuid, const Entry*, UuidHash> known;
    known.reserve(entries_.size());
    for (const auto& entry : entries_) known.emplace(entry.id, &entry);

    std::vector<Entry> next;
    next.reserve(items.size());
    std::string corpus;
    corpus.reserve(corpus_.size() + 1024);
    for (const auto& item : items) {
        Entry entry{item.id, item.text.size(), corpus.size(), 0};
        const auto it = known.find(item.id);
        if (it != known.end() && matches(*it->second, item)) {
            corpus.append(corpus_, it->second->offset, it->second->length);
        } else {
            corpus += text::foldForSearch(item.text, locale_);
        }
        // Measured after appending, since folding can change the length; the size stored above is
        // that of the unfolded text.
        entry.length = corpus.size() - entry.offset;
        // Keeps neighbours apart: "ab" and "cd" get offsets 0 and 3, and "bc" is not found across
        // them.
        corpus += '\0';
        next.push_back(entry);
    }
    // Replaced only now, because `known` points into entries_ and its offsets refer to the old
    // corpus_.
    entries_ = std::move(next);
    corpus_ = std::move(corpus);
}

std::string SearchIndex::foldQuery(std::string_view query) const {
    const auto trimmed = text::trimSpacesAndTabs(query);
    // A blank query gives an empty needle, which matches all entries.
    if (trimmed.empty()) return {};
    return text::foldForSearch(trimmed, locale_);
}

void SearchIndex::findMatches(std::string_view needle, std::vector<char>& matched) const {
    matched.assign(entries_.size(), needle.empty() ? 1 : 0);
    if (needle.empty() || entries_.empty()) return;
    if (needle.find('\0') != std::string_view::npos) {
        // Only a query with a NUL could match across two texts: search each alone.
        for (std::size_t i = 0; i < entries_.size(); ++i) matched[i] = text::containsFolded(folded(i), needle);
        return;
    }
    const std::size_t rare = rarestByteIndex(needle);
    const std::string_view corpus(corpus_);
    // Hits come in ascending order, so this index only moves forward and the entries are walked
    // once per search.
    std::size_t entry = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t hit = findFrom(corpus, needle, from, rare);
        if (hit == std::string_view::npos) return;
        while (entry + 1 < entries_.size() && entries_[entry + 1].offset <= hit) ++entry;
        const std::size_t entryEnd = entries_[entry].offset + entries_[entry].length;
        // A hit is refused when the text after it still belongs to the needle's last character.
        // The view is cut at the entry's end so that the next entry plays no part.
        if (!text::continuesCharacter(corpus.substr(0, entryEnd), hit + needle.size())) {
            matched[entry] = 1;
            from = entryEnd + 1;  // the next text
        } else {
            // A refused hit does not rule out the entry, as a full match may follow later in the
            // same text.
            from = hit + 1;
        }
    }
}

}  // namespace quillbin
