#pragma once

#include <optional>
#include <string_view>

// Test builds and end-to-end tests only: lets a test switch the accessibility
// permission on and off, which X11 itself never does, and see what the program
// asks of it. Both are inert unless QUILLBIN_TEST_TRUST_FILE is set, and absent
// from a build without QUILLBIN_TEST_HOOKS (the installed program).
namespace quillbin::x11::test_trust_source {

// With the variable naming a file: true when the file starts with "1" (blanks
// before it allowed), false otherwise (also when it cannot be read). Without the
// variable: nothing, and the real check applies.
std::optional<bool> trusted();

// Whether the variable is set.
bool active();

// With the variable set: writes "quillbin test: <what>" to stderr.
void note(std::string_view what);

}  // namespace quillbin::x11::test_trust_source
