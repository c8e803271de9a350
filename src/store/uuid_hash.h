#pragma once

#include <cstddef>
#include <cstring>

#include "store/uuid.h"

namespace quillbin {

// For hash tables keyed by id: the bits are random already.
struct UuidHash {
    std::size_t operator()(const Uuid& id) const noexcept {
        std::size_t h;
        std::memcpy(&h, id.bytes.data(), sizeof h);
        return h;
    }
};

}  // namespace quillbin
