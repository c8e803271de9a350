#pragma once

#include <optional>
#include <ostream>
#include <span>

namespace quillbin {

// The options answered without starting the program: --version and --help (also
// -h). Returns the exit status when one of them was given (its answer written to
// `out`), nothing when the program should start. Other arguments are left to Qt
// (-platform, -display, …).
std::optional<int> answerInformationOptions(std::span<char* const> arguments, std::ostream& out);

}  // namespace quillbin
