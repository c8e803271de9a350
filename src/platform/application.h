#pragma once

#include <cstdint>

#include "platform/workspace.h"

namespace quillbin {

// This program as one application among the others of the session.
class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application() = default;

    // True while one of this program's windows has the keyboard focus.
    virtual bool isActive() const = 0;
    // Steps back so that another application can take the focus.
    virtual void hide() = 0;
    // Gives the keyboard focus to the given application's window.
    virtual void activate(const RunningApplication& app) = 0;
    // This process's id, to recognise this program among running applications.
    virtual std::int64_t processId() const = 0;
};

}  // namespace quillbin
