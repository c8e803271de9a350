#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quillbin::cli {

// What a command line asks for, read without touching anything else.
enum class Action {
    start,        // no command: start the program (or open the running one's panel)
    help,
    version,
    list,
    get,
    copy,
    paste,
    add,
    pin,
    unpin,
    remove,       // "delete"
    clear,
    togglePanel,
    showPanel,
};

enum class ListFormat { plain, json, dmenu };

struct Invocation {
    Action action = Action::start;
    // The entry id, or "-" to read it from standard input (a line of `list --dmenu`).
    std::string id{};
    ListFormat format = ListFormat::plain;
    std::string search{};
    std::uint32_t offset = 0;
    std::uint32_t limit = UINT32_MAX;
    std::string form = "text";       // get
    bool plainText = false;          // paste
    std::string mimeType = "text/plain";  // add
    // start: the toolkit's own options (-platform xcb, -display :1, ...), passed on as they are.
    std::vector<std::string> toolkitOptions{};
};

// A command line that is not understood: the one-line reason.
struct UsageError {
    std::string message;
};

// `arguments` as main() receives them, the program's name first.
std::variant<Invocation, UsageError> parseArguments(std::span<char* const> arguments);

// The full --help text and the short usage printed after a usage error.
extern const char* const kHelp;
extern const char* const kUsage;

}  // namespace quillbin::cli
