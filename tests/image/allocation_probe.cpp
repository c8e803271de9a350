#include "allocation_probe.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> armed{false};
std::atomic<std::size_t> largest{0};
}  // namespace

LargestAllocation::LargestAllocation() {
    largest = 0;
    armed = true;
}
LargestAllocation::~LargestAllocation() { armed = false; }
std::size_t LargestAllocation::bytes() const { return largest; }

namespace {
void* allocate(std::size_t size) {
    if (armed) {
        std::size_t seen = largest;
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// Every plain form is replaced, the non-throwing ones too: a library that
// allocates with one (GCC 14's temporary buffers, which GoogleTest's sort
// uses) frees through the delete below, and the two must pair.
void* operator new(std::size_t size) {
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
