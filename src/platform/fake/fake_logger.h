/*
 * Keeps each logged message in memory with its level, in call order.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/logger.h"

namespace quillbin::fake {

class FakeLogger final : public Logger {
public:
    struct Line {
        LogLevel level;
        std::string message;
        bool operator==(const Line&) const = default;
    };
    void log(LogLevel level, std::string_view message) override {
        // Copies the text, because a string_view does not own its characters.
        lines.push_back({level, std::string(message)});
    }
    std::vector<Line> lines;
};

}  // namespace quillbin::fake
