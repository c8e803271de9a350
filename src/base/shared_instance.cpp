/*
 * Names the missing instance's type on standard error, then aborts, so requireShared() never
 * continues.
 */
#include "base/shared_instance.h"

#include <cstdio>
#include <cstdlib>

namespace quillbin {

void sharedInstanceMissing(const char* typeName) {
    std::fprintf(stderr, "quillbin: %s::shared() used before setShared()\n", typeName);
    std::abort();
}

}  // namespace quillbin
