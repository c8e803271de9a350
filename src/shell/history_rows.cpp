/*
 * Keeps one formatted row per entry id and turns rows into a flat byte record for scripts. A
 * lookup hands back the cached row, a changed copy of it or a newly built one, and pruning later
 * drops ids that have left the history.
 */
#include "shell/history_rows.h"

#include <string_view>
#include <unordered_set>

#include "store/iso_date.h"

namespace quillbin {

std::shared_ptr<const HistoryRow> HistoryRows::of(const ClipItem& item) {
    // Indexing adds an empty record for a new id; its null row fails the test below, so the row is
    // built in full.
    auto& cached = rows_[item.id];
    const std::string_view application = item.sourceApp ? std::string_view(*item.sourceApp) : std::string_view();
    if (cached.row && cached.textSize == item.text.size()) {
        const HistoryRow& row = *cached.row;
        if (row.pinned == item.pinned && cached.date == item.date && row.application == application) return cached.row;
        // Pinned, moved to the top or given its program: the preview stays.
        auto changed = std::make_shared<HistoryRow>(row);
        // The edit goes into a fresh copy, because pages already handed out share the old row.
        changed->pinned = item.pinned;
        if (cached.date != item.date) changed->date = iso_date::format(item.date);
        changed->application = application;
        cached.date = item.date;
        cached.row = std::move(changed);
        return cached.row;
    }
    cached.textSize = item.text.size();
    cached.date = item.date;
    cached.row = std::make_shared<const HistoryRow>(HistoryRow{item.id.toString(), std::string(toString(item.kind)),
                                                               item.preview(), item.pinned, iso_date::format(item.date),
                                                               std::string(application)});
    return cached.row;
}

std::string entryRecords(const std::vector<std::shared_ptr<const HistoryRow>>& rows) {
    std::size_t size = 0;
    for (const auto& row : rows) {
        // The 11 is six NUL bytes plus five for "false", the longer pinned value.
        size += row->id.size() + row->kind.size() + row->preview.size() + row->date.size() + row->application.size() + 11;
    }
    std::string out;
    out.reserve(size);
    auto field = [&out](std::string_view text) {
        // Copies the stretches between NULs, so a, NUL, b comes out as ab.
        for (auto nul = text.find('\0'); nul != std::string_view::npos; nul = text.find('\0')) {
            out.append(text.substr(0, nul));
            text.remove_prefix(nul + 1);
        }
        out.append(text);
        out += '\0';
    };
    for (const auto& row : rows) {
        field(row->id);
        field(row->kind);
        field(row->preview);
        field(row->pinned ? "true" : "false");
        field(row->date);
        field(row->application);
    }
    return out;
}

void HistoryRows::keepOnly(const std::vector<ClipItem>& items) {
    // The slack avoids building the set on each listing: with 100 items, up to 100 + 25 + 16 = 141
    // rows are left alone.
    if (rows_.size() <= items.size() + items.size() / 4 + 16) return;
    std::unordered_set<Uuid, UuidHash> present;
    present.reserve(items.size());
    for (const auto& item : items) present.insert(item.id);
    std::erase_if(rows_, [&](const auto& entry) { return !present.contains(entry.first); });
}

}  // namespace quillbin
