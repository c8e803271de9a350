#pragma once

#include "platform/application.h"

namespace quillbin::desktop {

// This program among the session's applications, through Qt and the window manager.
class QtApplication final : public Application {
public:
    bool isActive() const override;
    void hide() override;
    void activate(const RunningApplication& app) override;
    std::int64_t processId() const override;
};

}  // namespace quillbin::desktop
