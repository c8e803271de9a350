/*
 * Chooses a route by the first bytes offered and returns the picture's size with a view of its PNG
 * bytes. That view owns nothing, so the offered bytes (for a PNG) or `converted` (for a TIFF or
 * BMP) must outlive it unchanged.
 */
#include "image/picture_to_keep.h"

#include <cstring>
#include <string_view>

#include "image/convert.h"
#include "image/png_check.h"

namespace quillbin::image {
namespace {

// The size test comes first so that memcmp never reads past a short or empty input.
bool startsWith(ByteView data, std::string_view magic) {
    return data.size() >= magic.size() && std::memcmp(data.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

std::optional<PictureToKeep> pictureToKeep(ByteView offered, Bytes& converted) {
    using namespace std::string_view_literals;
    if (startsWith(offered, "\x89PNG\r\n\x1a\n"sv)) {
        const auto checked = checkPNG(offered);
        if (!checked) return std::nullopt;
        return PictureToKeep{checked->width, checked->height, offered.first(checked->length)};
    }
    // The sv suffix keeps the zero byte in each mark; as a plain C string "MM\0*" would end after
    // two bytes.
    if (startsWith(offered, "II*\0"sv) || startsWith(offered, "MM\0*"sv)) {
        const auto size = convertTIFFToPNG(offered, converted);
        if (!size) return std::nullopt;
        return PictureToKeep{size->width, size->height, converted};
    }
    if (startsWith(offered, "BM"sv)) {
        const auto size = convertBMPToPNG(offered, converted);
        if (!size) return std::nullopt;
        return PictureToKeep{size->width, size->height, converted};
    }
    return std::nullopt;
}

}  // namespace quillbin::image
