// A test-only probe: the focused element's role in a process, as the program
// reads it, so tests know the application's accessibility tree is up.
//
//   focused_role_probe PID
//
// Prints "role <name>" or "role none".
#include <cstdio>
#include <cstdlib>

#include "platform/linux/atspi_focus.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const auto role = quillbin::linux_desktop::atspi_focus::focusedRole(std::atoll(argv[1]), std::chrono::seconds(2));
    std::printf("role %s\n", role ? role->c_str() : "none");
    return 0;
}
