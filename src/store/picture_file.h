#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/bytes.h"

namespace quillbin {

// The hashes of the pictures in the history when a picture was offered.
using KeptPictureHashes = std::unordered_set<std::string>;

// What became of an offered picture.
struct PictureFile {
    enum class Outcome {
        refused,      // not a picture the program keeps: damaged, unknown, over the limits
        alreadyKept,  // a PNG whose bytes hash to a picture in the history: not even checked
        written,      // checked (or converted), and written to its file
        notWritten,   // kept in memory but the file could not be written
    };
    Outcome outcome = Outcome::refused;
    std::string hash;  // SHA-256 of the PNG bytes kept, when there is one
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Keeps an offered picture as a PNG file at `file`, from the worker thread: it
// touches nothing but its arguments and that file. A PNG's hash comes first,
// so a picture already in the history (`kept`) skips the check, which is most
// of the cost; only the history's own entry is then used, never these bytes.
// `converted` is a buffer kept between pictures for the conversions to PNG.
PictureFile keepPictureFile(ByteView offered, const KeptPictureHashes& kept, const std::filesystem::path& file,
                            Bytes& converted);

}  // namespace quillbin
