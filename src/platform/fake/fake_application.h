/*
 * Gives tests a program whose focus state and process id are plain fields, set directly.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/application.h"

namespace quillbin::fake {

// Records hide and activate calls in `calls` ("hide", "activate:<name>").
class FakeApplication final : public Application {
public:
    bool isActive() const override { return active; }
    void hide() override {
        active = false;
        calls.push_back("hide");
    }
    // Leaves `active` as it is: only hide() changes it here, so a test that needs a focus change
    // sets the field itself.
    void activate(const RunningApplication& app) override {
        calls.push_back("activate:" + app.name);
    }
    std::int64_t processId() const override { return pid; }

    bool active = false;
    std::int64_t pid = 4242;
    std::vector<std::string> calls;
};

}  // namespace quillbin::fake
