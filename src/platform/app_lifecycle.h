#pragma once

namespace quillbin {

// The program as a whole, for its quit command.
class AppLifecycle {
public:
    AppLifecycle() = default;
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;
    virtual ~AppLifecycle() = default;

    // The standard quit: the program's will-terminate work runs (the history is
    // saved), then the event loop ends and the process exits.
    virtual void terminate() = 0;
};

}  // namespace quillbin
