/*
 * Lets a test override the permission answer through a file named by an environment variable; a
 * build without QUILLBIN_TEST_HOOKS gets stubs that report no override and write nothing.
 */
#include "platform/x11/test_trust_source.h"

#if QUILLBIN_TEST_HOOKS
#include <cstdlib>
#include <fstream>
#include <iostream>
#endif

namespace quillbin::x11::test_trust_source {

#if QUILLBIN_TEST_HOOKS

namespace {
constexpr const char* kVariable = "QUILLBIN_TEST_TRUST_FILE";
}

std::optional<bool> trusted() {
    const char* path = std::getenv(kVariable);
    if (!path) return std::nullopt;
    // Opened anew on each call, so a test can flip the answer while the program runs.
    std::ifstream file(path);
    char first = 0;
    file >> first;  // skips blanks
    return file && first == '1';
}

bool active() { return std::getenv(kVariable) != nullptr; }

void note(std::string_view what) {
    if (active()) std::cerr << "quillbin test: " << what << std::endl;
}

#else  // The program as installed: the real check always applies.

std::optional<bool> trusted() { return std::nullopt; }

bool active() { return false; }

void note(std::string_view) {}

#endif

}  // namespace quillbin::x11::test_trust_source
