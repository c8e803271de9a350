#include "image/tiff_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include <tiffio.h>

#include "image/limits.h"
#include "image/tiff_data_bound.h"
#include "image/tiff_memory_file.h"
#include "image/tiff_options.h"

namespace quillbin::image {
namespace {

// Rows read at once through libtiff's RGBA interface, at most this many bytes.
constexpr std::size_t kBandBytes = std::size_t{8} << 20;

// Straight alpha from premultiplied: the inverse of c * a / 255, rounded.
void unpremultiply(std::uint8_t* pixel) {
    const unsigned alpha = pixel[3];
    if (alpha == 0 || alpha == 255) return;
    for (int channel = 0; channel < 3; ++channel) {
        pixel[channel] = static_cast<std::uint8_t>(std::min(255u, (pixel[channel] * 255u + alpha / 2) / alpha));
    }
}

template <typename T>
T fieldOr(TIFF* tiff, ttag_t tag, T fallback) {
    T value{};
    return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

enum class Alpha { none, straight, premultiplied };

// 8-bit RGB or RGBA in strips, top row first: the layout this program and most
// others write. Read sample by sample, so unassociated alpha stays exact (the
// RGBA interface premultiplies it, losing colour in translucent pixels).
std::optional<Alpha> plainRGBLayout(TIFF* tiff) {
    const auto samples = fieldOr<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 0);
    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    if (TIFFIsTiled(tiff) || fieldOr<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0) != PHOTOMETRIC_RGB ||
        fieldOr<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 0) != 8 ||
        fieldOr<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) != SAMPLEFORMAT_UINT ||
        fieldOr<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, 0) != PLANARCONFIG_CONTIG ||
        fieldOr<std::uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT) {
        return std::nullopt;
    }
    if (samples == 3 && extraCount == 0) return Alpha::none;
    if (samples != 4 || extraCount > 1) return std::nullopt;
    // Like libtiff's RGBA interface, a fourth sample not marked unassociated
    // (associated, unspecified or unlabelled) is taken as premultiplied alpha.
    const bool unassociated = extraCount == 1 && extraKinds != nullptr && extraKinds[0] == EXTRASAMPLE_UNASSALPHA;
    return unassociated ? Alpha::straight : Alpha::premultiplied;
}

// Orientations whose first stored row is the bottom one, and those whose rows
// run right to left (the transposing ones count as their flips, as libtiff's
// RGBA interface takes them).
bool storedBottomUp(std::uint16_t orientation) {
    return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
           orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}
bool storedRightToLeft(std::uint16_t orientation) {
    return orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
           orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
}

}  // namespace

struct TiffRows::State {
    explicit State(ByteView data) : file(data) {}
    ~State() {
        if (rgbaStarted) TIFFRGBAImageEnd(&rgba);
    }

    detail::TiffMemoryFile file;  // outlives the handle below
    detail::TiffOptions options;
    detail::TiffHandle tiff;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t nextRow = 0;  // the next row handed out, top first

    // The plain layout: one scanline at a time.
    std::optional<Alpha> plain;
    std::vector<std::uint8_t> line;

    // Every other layout: bands of stored rows through the RGBA interface,
    // turned right side up here (libtiff's own flipping of a band of tiles
    // fails when it reads through a file that is not mapped); bottom-up
    // pictures are read from their last band back.
    TIFFRGBAImage rgba{};
    bool rgbaStarted = false;
    bool straight = false;  // the RGBA interface gives straight alpha
    bool bottomUp = false;
    bool rightToLeft = false;
    std::uint32_t bandRows = 0;
    std::vector<std::uint32_t> band;
    std::uint32_t bandTop = 0;    // the first stored row in `band`
    std::uint32_t bandCount = 0;  // rows in `band`; 0 before the first

    bool readPlainRow(std::uint8_t* out);
    bool readBandRow(std::uint8_t* out);
};

std::unique_ptr<TiffRows> TiffRows::open(ByteView data) {
    try {
        auto state = std::make_unique<State>(data);
        state->options = detail::quietTiffOptions(data.size());
        if (state->options == nullptr) return nullptr;
        // "m": read through the file, never map the caller's bytes.
        state->tiff = state->file.open("clipboard", "rm", state->options.get());
        TIFF* tiff = state->tiff.get();
        if (tiff == nullptr) return nullptr;
        if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &state->width) != 1 ||
            TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &state->height) != 1 ||
            !sizeAllowed(state->width, state->height) || !detail::dataCanHoldPicture(tiff, data.size())) {
            return nullptr;
        }
        state->plain = plainRGBLayout(tiff);
        if (state->plain) {
            const std::size_t samples = *state->plain == Alpha::none ? 3 : 4;
            if (TIFFScanlineSize64(tiff) != state->width * samples) return nullptr;
            state->line.resize(state->width * samples);
        } else {
            char message[1024];
            if (TIFFRGBAImageOK(tiff, message) != 1 || TIFFRGBAImageBegin(&state->rgba, tiff, 1, message) != 1) {
                return nullptr;
            }
            state->rgbaStarted = true;
            state->bottomUp = storedBottomUp(state->rgba.orientation);
            state->rightToLeft = storedRightToLeft(state->rgba.orientation);
            state->rgba.req_orientation = state->rgba.orientation;  // rows as stored
            // The RGBA interface hands out alpha as stored, except that it
            // premultiplies unassociated alpha of RGB pictures.
            std::uint16_t extraCount = 0;
            std::uint16_t* extraKinds = nullptr;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
            const bool storedStraight =
                extraCount > 0 && extraKinds != nullptr && extraKinds[0] == EXTRASAMPLE_UNASSALPHA;
            state->straight = storedStraight && fieldOr<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0) != PHOTOMETRIC_RGB;
            // A band is a strip or a row of tiles, so each is decoded once; a
            // band too wide for its budget is cut in rows (a multiple of the
            // largest chroma subsampling).
            std::uint32_t rows = TIFFIsTiled(tiff) ? fieldOr<std::uint32_t>(tiff, TIFFTAG_TILELENGTH, 1)
                                                   : fieldOr<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, state->height);
            const std::size_t budgetRows = std::max<std::size_t>(16, kBandBytes / (std::size_t{state->width} * 4));
            if (rows > budgetRows) rows = static_cast<std::uint32_t>(budgetRows / 16 * 16);
            state->bandRows = std::clamp<std::uint32_t>(rows, 1, state->height);
            state->band.resize(std::size_t{state->width} * state->bandRows);
        }
        return std::unique_ptr<TiffRows>(new TiffRows(std::move(state)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TiffRows::TiffRows(std::unique_ptr<State> state) : state_(std::move(state)) {}
TiffRows::~TiffRows() = default;

std::uint32_t TiffRows::width() const { return state_->width; }
std::uint32_t TiffRows::height() const { return state_->height; }

bool TiffRows::mayBeTranslucent() const {
    return state_->plain ? *state_->plain != Alpha::none : state_->rgba.alpha != 0;
}

bool TiffRows::readRow(std::uint8_t* rgba) {
    State& s = *state_;
    if (s.nextRow >= s.height) return false;
    if (!(s.plain ? s.readPlainRow(rgba) : s.readBandRow(rgba))) {
        s.nextRow = s.height;  // nothing more after damage
        return false;
    }
    ++s.nextRow;
    return true;
}

bool TiffRows::State::readPlainRow(std::uint8_t* out) {
    if (TIFFReadScanline(tiff.get(), line.data(), nextRow, 0) != 1) return false;
    if (*plain == Alpha::none) {
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            std::memcpy(out, &line[x * 3], 3);
            out[3] = 0xFF;
        }
    } else {
        std::memcpy(out, line.data(), line.size());
        if (*plain == Alpha::premultiplied) {
            for (std::size_t x = 0; x < width; ++x) unpremultiply(out + x * 4);
        }
    }
    return true;
}

bool TiffRows::State::readBandRow(std::uint8_t* out) {
    const std::uint32_t storedRow = bottomUp ? height - 1 - nextRow : nextRow;
    if (bandCount == 0 || storedRow < bandTop || storedRow >= bandTop + bandCount) {
        // Bands are cut at multiples of bandRows from the first stored row,
        // so that they fall on strip and tile boundaries.
        const std::uint32_t top = storedRow / bandRows * bandRows;
        const std::uint32_t count = std::min(bandRows, height - top);
        rgba.row_offset = static_cast<int>(top);
        rgba.col_offset = 0;
        if (TIFFRGBAImageGet(&rgba, band.data(), width, count) != 1) return false;
        bandTop = top;
        bandCount = count;
    }
    const std::uint32_t* packed = band.data() + std::size_t{storedRow - bandTop} * width;
    for (std::size_t x = 0; x < width; ++x, out += 4) {
        const std::uint32_t pixel = packed[rightToLeft ? width - 1 - x : x];
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, &pixel, 4);
        } else {
            out[0] = static_cast<std::uint8_t>(TIFFGetR(pixel));
            out[1] = static_cast<std::uint8_t>(TIFFGetG(pixel));
            out[2] = static_cast<std::uint8_t>(TIFFGetB(pixel));
            out[3] = static_cast<std::uint8_t>(TIFFGetA(pixel));
        }
        if (!straight) unpremultiply(out);
    }
    return true;
}

}  // namespace quillbin::image
