/*
 * Turns the argument vector into one Invocation, or into the first UsageError met, without acting
 * on either. The words are scanned once for help and version, then the first word picks one of two
 * paths: a leading dash means starting the program with toolkit options, and a bare word is looked
 * up in the command table. On the command path a single loop takes options and the id in either
 * order, and accepts an option only for the command it belongs to. The words are views into the
 * caller's arguments, so what the Invocation keeps is copied into strings.
 */
#include "cli/arguments.h"

#include <charconv>
#include <string_view>

namespace quillbin::cli {

const char* const kUsage =
    "Usage: quillbin [COMMAND [OPTION]... [ID|-]]\n"
    "       quillbin --toggle-panel | --show-panel | --help | --version\n"
    "Commands: list, get, copy, paste, add, pin, unpin, delete, clear, toggle-panel, show-panel\n"
    "Try 'quillbin --help' for more information.\n";

const char* const kHelp =
    "Usage: quillbin [COMMAND [OPTION]... [ID|-]]\n"
    "Keeps a history of what you copy; lives in the tray. Without a command it\n"
    "starts, or opens the history panel of the Quillbin already running.\n"
    "The commands reach the running Quillbin of this session.\n"
    "\n"
    "Commands:\n"
    "  list [--json | --dmenu] [--search TEXT] [--offset N] [--limit N]\n"
    "                       list the history as the panel shows it: pinned entries\n"
    "                       first, then the newest; --search filters as the panel's\n"
    "                       search field does; --dmenu prints \"ID<TAB>text\" lines\n"
    "                       for a launcher (rofi, fuzzel, wofi, dmenu)\n"
    "  get [--form FORM] ID write the entry to standard output; FORM is text (the\n"
    "                       default), html, rtf, png or files (a text/uri-list)\n"
    "  copy ID              put the entry on the clipboard\n"
    "  paste [--plain] ID   put it on the clipboard and paste it into the focused\n"
    "                       window; --plain leaves out the formatting\n"
    "  add [--type MIME]    add standard input as a copy: text/plain (the default,\n"
    "                       UTF-8), image/png, image/tiff or text/uri-list\n"
    "  pin ID, unpin ID     keep the entry at the top, or no longer\n"
    "  delete ID            delete the entry\n"
    "  clear                delete every entry that is not pinned\n"
    "  toggle-panel         open the history panel, or close it (for a key binding\n"
    "                       of the desktop, e.g. on Wayland)\n"
    "  show-panel           open it (or leave it open)\n"
    "ID \"-\" reads the id from the first line of standard input, such as a line of\n"
    "`quillbin list --dmenu` a launcher gives back.\n"
    "\n"
    "Options:\n"
    "  --toggle-panel, --show-panel  the same as the commands\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "Starting the program also takes Qt's own options (-platform, -display, ...).\n"
    "\n"
    "Exit status: 0 done, 1 failed (e.g. Quillbin is not running), 2 a command\n"
    "line that is not understood.\n";

namespace {

// takesId decides two things: whether a bare word after the command is accepted, and whether
// leaving it out is an error.
struct Command {
    std::string_view name;
    Action action;
    bool takesId;
};

// Names are compared whole, so a shortened "del" is an unknown command.
constexpr Command kCommands[] = {
    {"list", Action::list, false},       {"get", Action::get, true},       {"copy", Action::copy, true},
    {"paste", Action::paste, true},      {"add", Action::add, false},      {"pin", Action::pin, true},
    {"unpin", Action::unpin, true},      {"delete", Action::remove, true}, {"clear", Action::clear, false},
    {"toggle-panel", Action::togglePanel, false}, {"show-panel", Action::showPanel, false},
};

// Qt's own command-line options, which only starting the program takes; the
// first group takes a value.
constexpr std::string_view kToolkitOptionsWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle", "-style", "-stylesheet", "-session", "-name", "-title", "-geometry",
};
// These stand alone: the word after one of them is judged as a new option, not as its value.
constexpr std::string_view kToolkitFlags[] = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};

// Exact match only: "-style" is found, while "--style" and "-style=x" are not and end as unknown
// options.
template <typename List>
bool listed(const List& list, std::string_view word) {
    for (const auto& entry : list) {
        if (entry == word) return true;
    }
    return false;
}

// The whole text must be a decimal number that fits 32 bits. "12x" stops before the x, so `end`
// falls short; "-1" and "4294967296" fail in from_chars, the first for its sign and the second for
// its size.
std::optional<std::uint32_t> number(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

UsageError unknownOption(std::string_view word) { return {"unknown option '" + std::string(word) + "'"}; }

}  // namespace

// Skips the program's name and null entries. Reading goes left to right and stops at the first
// error, so a line with two mistakes reports the earlier one.
std::variant<Invocation, UsageError> parseArguments(std::span<char* const> arguments) {
    std::vector<std::string_view> words;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i]) words.emplace_back(arguments[i]);
    }
    Invocation invocation;

    // Help and version win wherever they are, as before there were commands.
    for (const auto word : words) {
        // This scan knows nothing of option values or of "--", so `list --search --help` asks for
        // help as well. When both are given, the earlier one wins.
        if (word == "--help" || word == "-h") return Invocation{.action = Action::help};
        if (word == "--version") return Invocation{.action = Action::version};
    }

    std::size_t at = 0;
    // Starting the program: nothing, or only Qt's options.
    if (words.empty() || words[0].starts_with('-')) {
        // The panel options count only as the sole word. With company, as in `--show-panel -sync`,
        // they reach the loop below and are refused there.
        if (words.size() == 1 && (words[0] == "--toggle-panel" || words[0] == "--show-panel")) {
            invocation.action = words[0] == "--toggle-panel" ? Action::togglePanel : Action::showPanel;
            return invocation;
        }
        for (; at < words.size(); ++at) {
            const auto word = words[at];
            if (word == "--toggle-panel" || word == "--show-panel") {
                return UsageError{"'" + std::string(word) + "' takes no other arguments"};
            }
            if (listed(kToolkitFlags, word)) {
                invocation.toolkitOptions.emplace_back(word);
            } else if (listed(kToolkitOptionsWithValue, word)) {
                // The next word is the value whatever it looks like. `-display :1` stores both
                // words in order, and ++at steps past ":1" so that the loop does not take it for a
                // misplaced command.
                if (at + 1 >= words.size()) return UsageError{"option '" + std::string(word) + "' needs a value"};
                invocation.toolkitOptions.emplace_back(word);
                invocation.toolkitOptions.emplace_back(words[++at]);
            } else if (word.starts_with('-')) {
                return unknownOption(word);
            } else {
                // In `-style fusion list`, "fusion" is consumed as the value and "list" ends here.
                return UsageError{"a command comes before the options: '" + std::string(word) + "'"};
            }
        }
        return invocation;
    }

    const Command* command = nullptr;
    for (const auto& candidate : kCommands) {
        if (candidate.name == words[0]) command = &candidate;
    }
    if (!command) return UsageError{"unknown command '" + std::string(words[0]) + "'"};
    invocation.action = command->action;
    const std::string name(command->name);

    // Optional, so that an empty word given as the id still differs from no id: it takes the
    // place, and the check after the loop refuses it.
    std::optional<std::string_view> operand;
    bool optionsEnded = false;
    for (at = 1; at < words.size(); ++at) {
        const auto word = words[at];
        // Consumes the following word by moving `at`, so it may be called only once for an option.
        // A leading dash does not matter: `--search -x` searches for "-x". Nothing comes back at
        // the end of the line.
        auto value = [&]() -> std::optional<std::string_view> {
            if (at + 1 >= words.size()) return std::nullopt;
            return words[++at];
        };
        // From here on words are operands, which lets an id begin with a dash: `get -- -5`. A
        // second "--" is then an operand too.
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // `--limit=5` is answered with the spelling to use, "--limit VALUE". This comes before the
        // option is looked up, so it holds for unknown names too. A value that contains "=" does
        // not get here, as value() has already consumed it.
        if (!optionsEnded && word.starts_with("--") && word.find('=') != std::string_view::npos) {
            return UsageError{"write '" + std::string(word.substr(0, word.find('='))) + " VALUE' with a space"};
        }
        // A lone "-" is no option but an operand: the id is then read from standard input.
        const bool option = !optionsEnded && word.size() > 1 && word.starts_with('-');
        if (option && command->action == Action::list && (word == "--json" || word == "--dmenu")) {
            const auto format = word == "--json" ? ListFormat::json : ListFormat::dmenu;
            // ListFormat::plain doubles as "none chosen yet". Giving the same format twice is
            // accepted; only two different ones clash.
            if (invocation.format != ListFormat::plain && invocation.format != format) {
                return UsageError{"--json and --dmenu cannot be given together"};
            }
            invocation.format = format;
        } else if (option && command->action == Action::list &&
                   (word == "--search" || word == "--offset" || word == "--limit")) {
            const auto given = value();
            if (!given) return UsageError{"option '" + std::string(word) + "' needs a value"};
            if (word == "--search") {
                // A repeated option overwrites the earlier value, so the last --search counts.
                invocation.search = std::string(*given);
            } else {
                // Empty, signed and too large values all give the same error. Zero is accepted for
                // both options.
                const auto n = number(*given);
                if (!n) return UsageError{"'" + std::string(*given) + "' is not a number for " + std::string(word)};
                (word == "--offset" ? invocation.offset : invocation.limit) = *n;
            }
        } else if (option && command->action == Action::get && word == "--form") {
            const auto given = value();
            if (!given) return UsageError{"option '--form' needs a value"};
            // Taken as it stands: the form's name is not checked here, and neither is the MIME
            // type of add below.
            invocation.form = std::string(*given);
        } else if (option && command->action == Action::paste && word == "--plain") {
            invocation.plainText = true;
        } else if (option && command->action == Action::add && word == "--type") {
            const auto given = value();
            if (!given) return UsageError{"option '--type' needs a value"};
            invocation.mimeType = std::string(*given);
        } else if (option) {
            // Options of other commands end here too: `copy --plain 3` reports "--plain" as
            // unknown for copy.
            return UsageError{"unknown option '" + std::string(word) + "' for " + name};
        } else if (command->takesId && !operand) {
            // The first bare word becomes the id. A second one, or one given to a command without
            // an id as in `clear 7`, falls through to the error below.
            operand = word;
        } else {
            return UsageError{"unexpected argument '" + std::string(word) + "' for " + name};
        }
    }
    if (command->takesId) {
        if (!operand || operand->empty()) return UsageError{name + " needs an entry id (or - to read it from standard input)"};
        invocation.id = std::string(*operand);
    }
    return invocation;
}

}  // namespace quillbin::cli
