#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/clip_item.h"
#include "store/uuid_hash.h"

namespace quillbin {

// One entry as scripts list it.
struct HistoryRow {
    std::string id;           // upper-case UUID
    std::string kind;         // "text", "image" or "files"
    std::string preview;      // the panel's one-line text
    bool pinned = false;
    std::string date;         // "2024-05-01T09:30:12Z"
    std::string application;  // the program it was copied from; empty when unknown
};

// `rows` as ListEntryRecords hands them over: per entry its six fields in
// order (id, kind, preview, pinned as "true" or "false", date, application),
// each ended by a NUL byte, which no field holds (one in a text is left out).
std::string entryRecords(const std::vector<std::shared_ptr<const HistoryRow>>& rows);

// The listed fields of each history entry, made once: listing the whole
// history again formats only entries that changed since (a preview reads up to
// a few hundred characters through the grapheme rules, the date is formatted).
// An entry's text never changes under its id; its size is checked all the same,
// and the fields that do change (pinned, date, application) are compared.
class HistoryRows {
public:
    // The row of `item`; shared, so a page of rows is cheap to hand out and
    // stays valid after the history changes.
    std::shared_ptr<const HistoryRow> of(const ClipItem& item);
    // Forgets the entries no longer in `items`, once more than a few are gone.
    void keepOnly(const std::vector<ClipItem>& items);

private:
    struct Cached {
        std::size_t textSize = 0;
        TimePoint date;
        std::shared_ptr<const HistoryRow> row;
    };
    std::unordered_map<Uuid, Cached, UuidHash> rows_;
};

}  // namespace quillbin
