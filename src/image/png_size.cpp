#include "image/png_size.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace quillbin {

namespace {

// Signature, then the first chunk, which must be IHDR of length 13: width and
// height are its first two big-endian words.
constexpr std::array<std::uint8_t, 16> kHeaderStart = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
constexpr std::size_t kHeaderLength = 24;
// The PNG format's largest dimension.
constexpr std::uint32_t kMaxDimension = 0x7FFFFFFF;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

std::optional<PixelSize> readPngSize(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO planted under an image's name must not hang the menu.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::array<std::uint8_t, kHeaderLength> header{};
    std::size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(fd, header.data() + got, header.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < header.size() || std::memcmp(header.data(), kHeaderStart.data(), kHeaderStart.size()) != 0) {
        return std::nullopt;
    }
    const PixelSize size{bigEndian(header.data() + 16), bigEndian(header.data() + 20)};
    if (size.width > kMaxDimension || size.height > kMaxDimension) return std::nullopt;
    return size;
}

}  // namespace quillbin
