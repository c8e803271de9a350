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

void* operator new(std::size_t size) {
    if (armed) {
        std::size_t seen = largest;
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
