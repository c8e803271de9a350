#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace quillbin::image {

// Pixel memory that is not cleared when it grows: a decoder writes every byte
// itself, so a picture whose data ends early costs only the rows it reached
// (the pages past them are never touched). Otherwise like a byte vector.
class PixelBuffer {
public:
    PixelBuffer() = default;
    // Implicit: pictures made in code start from a byte vector.
    PixelBuffer(const std::vector<std::uint8_t>& bytes) { assign(bytes.data(), bytes.size()); }
    PixelBuffer(std::initializer_list<std::uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }
    PixelBuffer(const PixelBuffer& other) { assign(other.data(), other.size()); }
    PixelBuffer& operator=(const PixelBuffer& other) {
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    PixelBuffer(PixelBuffer&& other) noexcept
        : bytes_(std::move(other.bytes_)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    PixelBuffer& operator=(PixelBuffer&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size_; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }

    // Keeps the first bytes up to the new size; bytes past the old size are
    // left as the allocator gave them. Throws std::bad_alloc.
    void resize(std::size_t size) {
        if (size > capacity_) {
            auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
            bytes_ = std::move(grown);
            capacity_ = size;
        }
        size_ = size;
    }
    void append(const std::uint8_t* first, const std::uint8_t* last) {
        const std::size_t at = size_;
        const auto count = static_cast<std::size_t>(last - first);
        if (at + count > capacity_) reserve(std::max(at + count, capacity_ * 2));
        size_ = at + count;
        if (count > 0) std::memcpy(bytes_.get() + at, first, count);
    }
    void reserve(std::size_t capacity) {
        const std::size_t size = size_;
        if (capacity > capacity_) resize(capacity);
        size_ = size;
    }
    // Gives the memory back.
    void release() {
        bytes_.reset();
        size_ = capacity_ = 0;
    }

    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
    }

private:
    void assign(const std::uint8_t* bytes, std::size_t size) {
        size_ = 0;
        resize(size);
        if (size > 0) std::memcpy(bytes_.get(), bytes, size);
    }

    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quillbin::image
