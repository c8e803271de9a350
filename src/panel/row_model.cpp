/*
 * Turns a history entry into the ready-made values a row displays, wording its date relative to
 * the given `now`, and joins some of those values into a line for screen readers.
 */
#include "panel/row_model.h"

#include "text/unicode.h"

namespace quillbin {

namespace {
RowIcon iconFor(const ClipItem& item) {
    switch (item.kind) {
        case Kind::text:
            // Either formatted version is enough to count as rich text.
            return item.rtf || item.html ? RowIcon::richText : RowIcon::plainText;
        case Kind::image:
            return RowIcon::photo;
        case Kind::files:
            return RowIcon::files;
    }
    return RowIcon::plainText;
}
}  // namespace

std::optional<std::filesystem::path> imageFilePath(const ClipItem& item, const std::filesystem::path& imagesDir) {
    if (item.kind != Kind::image || !item.imageFile) return std::nullopt;
    const std::string& name = *item.imageFile;
    // A history file is outside input: never follow a name out of the images folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // Joining an absolute path would replace imagesDir altogether; the slash test above rules that
    // out.
    return imagesDir / name;
}

std::string accessibleDetail(const RowModel& row) {
    std::string detail;
    auto add = [&detail](std::string_view part) {
        // The separator goes in front of later parts only, so an unpinned entry does not start
        // with one and a missing application does not double it.
        if (!detail.empty()) detail += " \u00B7 ";
        detail += part;
    };
    if (row.pinned) add("고정");
    if (row.sourceApp) add(*row.sourceApp);
    add(row.dateText);
    return detail;
}

RowModel makeRowModel(const ClipItem& item, std::int64_t index, bool selected,
                      const std::filesystem::path& imagesDir, const RelativeDateFormatter& dates,
                      TimePoint now) {
    RowModel row;
    // Index 0 shows "1" and index 8 shows "9", matching the rows that Command plus a digit pastes;
    // from index 9 on there is no number.
    if (index >= 0 && index < 9) row.numberText = std::to_string(index + 1);
    row.icon = iconFor(item);
    row.imagePath = imageFilePath(item, imagesDir);
    row.preview = item.preview();
    row.pinned = item.pinned;
    row.sourceApp = item.sourceApp;
    row.dateText = dates.format(item.date, now);
    // Cut by grapheme rather than by byte, so a character made of several code points is not
    // split.
    row.tooltip = std::string(text::prefixGraphemes(item.text, kTooltipCharacters));
    row.selected = selected;
    return row;
}

}  // namespace quillbin
