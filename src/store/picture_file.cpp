#include "store/picture_file.h"

#include <cstring>

#include "files/files.h"
#include "image/picture_to_keep.h"
#include "image/png_check.h"
#include "store/sha256.h"

namespace quillbin {

namespace {

// The conversion buffer is kept between pictures up to this size (a 4K
// screenshot fits); a larger picture's memory goes back after it.
constexpr std::size_t kKeptBufferBytes = std::size_t{48} << 20;

bool isPNG(ByteView data) { return data.size() >= 8 && std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }

}  // namespace

PictureFile keepPictureFile(ByteView offered, const KeptPictureHashes& kept, const std::filesystem::path& file,
                            Bytes& converted) {
    PictureFile result;
    // A PNG is kept as it came up to its IEND, so those bytes' hash is the one
    // the history would hold.
    std::string offeredHash;
    if (isPNG(offered)) {
        if (const auto length = image::pngFileLength(offered)) {
            offeredHash = sha256Hex(offered.first(*length));
            if (!offeredHash.empty() && kept.contains(offeredHash)) {
                result.outcome = PictureFile::Outcome::alreadyKept;
                result.hash = std::move(offeredHash);
                return result;
            }
        }
    }

    const auto picture = image::pictureToKeep(offered, converted);
    if (picture) {
        const bool asOffered = picture->png.data() == offered.data() && !offeredHash.empty() &&
                               picture->png.size() == image::pngFileLength(offered).value_or(0);
        result.hash = asOffered ? std::move(offeredHash) : sha256Hex(picture->png);
        result.width = picture->width;
        result.height = picture->height;
        if (!result.hash.empty()) {
            result.outcome = files::writeNewFile(file, picture->png) ? PictureFile::Outcome::written
                                                                     : PictureFile::Outcome::notWritten;
        }
    }
    if (converted.capacity() > kKeptBufferBytes) Bytes().swap(converted);
    return result;
}

}  // namespace quillbin
