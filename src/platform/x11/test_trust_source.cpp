#include "platform/x11/test_trust_source.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace quillbin::x11::test_trust_source {

std::optional<bool> trusted() {
    const char* path = std::getenv(kVariable);
    if (!path) return std::nullopt;
    std::ifstream file(path);
    char first = 0;
    file >> first;  // skips blanks
    return file && first == '1';
}

bool active() { return std::getenv(kVariable) != nullptr; }

void note(std::string_view what) {
    if (active()) std::cerr << "quillbin test: " << what << std::endl;
}

}  // namespace quillbin::x11::test_trust_source
