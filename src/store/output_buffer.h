#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace quillbin {

// A growable byte buffer that leaves what it grows into uninitialised, unlike
// std::string, which zeroes it. The history writer fills megabytes at each
// save; kept between saves, the buffer's pages are touched once, not zeroed
// and then written each time.
class OutputBuffer {
public:
    std::string_view view() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

    // Room for at least `extra` more bytes at the end; returns where they go.
    // Write them, then hand the end of what was written to `commit`.
    // Throws std::bad_alloc like the standard containers.
    char* reserveTail(std::size_t extra) {
        if (capacity_ - size_ < extra) grow(extra);
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

    void append(std::string_view text) {
        char* tail = reserveTail(text.size());
        std::memcpy(tail, text.data(), text.size());
        size_ += text.size();
    }
    void append(char c) {
        *reserveTail(1) = c;
        ++size_;
    }

private:
    void grow(std::size_t extra) {
        std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_ * 2;
        if (capacity < size_ + extra) capacity = size_ + extra;
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quillbin
