#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "panel/relative_date.h"
#include "store/clip_item.h"

namespace quillbin {

// The icon at the start of a row. An image row shows its thumbnail instead
// when `imagePath` is set and the picture decodes.
enum class RowIcon { richText, plainText, photo, files };

// Everything one row of the panel's list shows.
struct RowModel {
    std::string numberText;  // "1" to "9" for the first nine rows, else empty
    RowIcon icon = RowIcon::plainText;
    std::optional<std::filesystem::path> imagePath;
    std::string preview;
    bool pinned = false;
    std::optional<std::string> sourceApp;
    std::string dateText;
    std::string tooltip;  // the first 1,500 characters of the text
    bool selected = false;
};

inline constexpr std::size_t kTooltipCharacters = 1500;

// `index` is the row's 0-based position in the visible list.
RowModel makeRowModel(const ClipItem& item, std::int64_t index, bool selected,
                      const std::filesystem::path& imagesDir, const RelativeDateFormatter& dates,
                      TimePoint now);

// The row's detail line in words, for screen readers: the pin mark as "고정",
// the source application and the relative date, joined by " · ".
std::string accessibleDetail(const RowModel& row);

// The image file of an entry, only when its name is a bare file name.
std::optional<std::filesystem::path> imageFilePath(const ClipItem& item, const std::filesystem::path& imagesDir);

}  // namespace quillbin
