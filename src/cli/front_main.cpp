// `quillbin`: the command a user, a launcher or a key binding runs. Commands
// are answered here, over the session bus, without loading the widget toolkit
// or connecting to a display; starting the program hands the same process over
// to the desktop program (quillbin-desktop, in the library folder) with the
// same arguments, so its pid and name stay what the session started.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/run.h"

namespace {

namespace fs = std::filesystem;

// Beside this program in a build folder; installed, where the build put it
// relative to this program, else at its absolute place.
fs::path desktopProgram() {
    std::error_code error;
    const auto self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const auto& candidate : {self.parent_path() / "quillbin-desktop",
                                      self.parent_path() / QUILLBIN_DESKTOP_FROM_FRONT}) {
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    return QUILLBIN_DESKTOP_PROGRAM;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = quillbin::cli::runCommandLine({argv, static_cast<std::size_t>(argc)}, true)) return *status;
    const auto program = desktopProgram();
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "Quillbin: %s cannot be started: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
