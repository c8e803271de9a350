/*
 * Lets tests run code that raises dialogs without blocking: runModal returns at once with the
 * preset answer. Arguments go to `shown` and error texts to `errors`, while `calls` keeps the
 * order across all the methods.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/alerts.h"

namespace quillbin::fake {

// Records what was shown and answers every modal alert with `answer`.
class FakeAlerts final : public Alerts {
public:
    struct Shown {
        std::string message;
        std::string informativeText;
        std::vector<std::string> buttons;
        bool operator==(const Shown&) const = default;
    };

    int runModal(const std::string& message, const std::string& informativeText,
                 const std::vector<std::string>& buttons) override {
        calls.emplace_back("runModal");
        shown.push_back({message, informativeText, buttons});
        return answer;
    }
    void showError(const std::string& text) override {
        calls.emplace_back("showError");
        errors.push_back(text);
    }
    void beep() override { calls.emplace_back("beep"); }
    void bringAppToFront() override { calls.emplace_back("bringAppToFront"); }

    // 1001, the second button, so code that acts only on kFirstButton does nothing until a test
    // sets another answer. The value is returned whatever buttons were passed.
    int answer = kFirstButton + 1;
    std::vector<Shown> shown;
    std::vector<std::string> errors;
    // "runModal", "showError", "beep", "bringAppToFront" in call order.
    std::vector<std::string> calls;
};

}  // namespace quillbin::fake
