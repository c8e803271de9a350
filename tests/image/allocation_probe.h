#pragma once

#include <cstddef>

// Records the largest single operator-new request made while an instance lives,
// to show that a decoder refuses an oversized picture before allocating for it.
class LargestAllocation {
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    std::size_t bytes() const;
};
