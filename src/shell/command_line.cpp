/*
 * Answers the options that only print something. The arguments are scanned in order; the first one
 * recognised writes its answer to the given stream and yields status 0, and when none is
 * recognised the empty result tells the caller to start the program.
 */
#include "shell/command_line.h"

#include <string_view>

namespace quillbin {

namespace {

constexpr std::string_view kHelp =
    "Usage: quillbin [option]\n"
    "Keeps a history of what you copy; lives in the tray. Open the history panel\n"
    "with the global hotkey (Shift+Super+V unless changed in the tray menu).\n"
    "\n"
    "Options:\n"
    "  --toggle-panel  open the history panel of the running Quillbin, or close it\n"
    "                  (for a key binding of the desktop, e.g. on Wayland)\n"
    "  --show-panel    open it (or leave it open)\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -display, ...) are accepted as well.\n";

}  // namespace

std::optional<int> answerInformationOptions(std::span<char* const> arguments, std::ostream& out) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // A string_view cannot be built from a null pointer, so null entries are skipped.
        if (!arguments[i]) continue;
        const std::string_view argument(arguments[i]);
        // The first match wins: --version followed by --help prints the version alone.
        if (argument == "--version") {
            out << "quillbin " << QUILLBIN_VERSION << '\n';
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            out << kHelp;
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace quillbin
