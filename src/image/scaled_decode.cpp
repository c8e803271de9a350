/*
 * Shrinks a PNG by box averaging in a single pass from top to bottom. Each source row is added
 * into running sums for the result row it falls in, and when the next result row begins the sums
 * are rounded into the bitmap and cleared. The order matters: rows can only be read forward, so a
 * result row must be flushed before the first source row of the next is added.
 */
#include "image/scaled_decode.h"

#include <algorithm>
#include <new>
#include <vector>

#include "image/png_rows.h"

namespace quillbin::image {
namespace {

// Sums of one row of the result while its source rows come in.
struct RowSums {
    // 64 bits are needed: an opaque white pixel adds 255 * 255 = 65025, so 32 bits would overflow
    // after 66051 of them.
    std::vector<std::uint64_t> colour;  // 3 per pixel, each channel times alpha
    std::vector<std::uint64_t> alpha;
    std::vector<std::uint32_t> count;   // source pixels per result pixel

    explicit RowSums(std::size_t width) : colour(width * 3), alpha(width), count(width) {}

    void flushInto(std::uint8_t* out) {
        for (std::size_t x = 0; x < alpha.size(); ++x, out += 4) {
            const std::uint64_t a = alpha[x];
            // Dividing by the alpha sum undoes the weighting. An opaque red of 200 beside a
            // transparent pixel gives 200 * 255 / 255 = 200, not a darkened 100; alpha becomes
            // (255 + 1) / 2 = 128.
            for (int c = 0; c < 3; ++c) out[c] = a == 0 ? 0 : static_cast<std::uint8_t>((colour[x * 3 + c] + a / 2) / a);
            out[3] = count[x] == 0 ? 0 : static_cast<std::uint8_t>((a + count[x] / 2) / count[x]);
        }
        std::fill(colour.begin(), colour.end(), 0);
        std::fill(alpha.begin(), alpha.end(), 0);
        std::fill(count.begin(), count.end(), 0);
    }
};

}  // namespace

std::optional<Bitmap> decodePNGScaled(ByteView png, std::uint32_t maxSide) {
    if (maxSide == 0) return std::nullopt;
    try {
        auto rows = PngRows::open(png);
        if (rows == nullptr) return std::nullopt;
        const std::uint32_t width = rows->width();
        const std::uint32_t height = rows->height();
        const std::uint32_t longer = std::max(width, height);
        const auto scaled = [&](std::uint32_t side) {
            if (longer <= maxSide) return side;
            // Rounds to nearest, but keeps a thin side alive: 4000 x 3 at maxSide 100 gives (300 +
            // 2000) / 4000 = 0, raised to 1.
            return std::max<std::uint32_t>(1, static_cast<std::uint32_t>((std::uint64_t{side} * maxSide + longer / 2) / longer));
        };
        Bitmap out{scaled(width), scaled(height), {}};
        out.rgba.resize(std::size_t{out.width} * out.height * 4);

        // Source column x falls in result column x * out.width / width.
        std::vector<std::uint32_t> column(width);
        // Five columns into two map to 0, 0, 0, 1, 1. The result is never wider than the source,
        // so no result column stays empty.
        for (std::uint32_t x = 0; x < width; ++x) column[x] = static_cast<std::uint32_t>(std::uint64_t{x} * out.width / width);
        std::vector<std::uint8_t> row(std::size_t{width} * 4);
        RowSums sums(out.width);
        std::uint32_t current = 0;  // the result row being summed
        for (std::uint32_t y = 0; y < height; ++y) {
            const auto target = static_cast<std::uint32_t>(std::uint64_t{y} * out.height / height);
            if (target != current) {
                sums.flushInto(out.rgba.data() + std::size_t{current} * out.width * 4);
                current = target;
            }
            if (!rows->readRow(row.data())) return std::nullopt;
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = row.data() + std::size_t{x} * 4;
                const std::uint32_t to = column[x];
                const std::uint64_t a = p[3];
                sums.colour[to * 3] += p[0] * a;
                sums.colour[to * 3 + 1] += p[1] * a;
                sums.colour[to * 3 + 2] += p[2] * a;
                sums.alpha[to] += a;
                ++sums.count[to];
            }
        }
        // No later row triggers the flush of the last result row.
        sums.flushInto(out.rgba.data() + std::size_t{current} * out.width * 4);
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace quillbin::image
