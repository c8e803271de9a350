#pragma once

#include <string_view>

namespace quillbin {

enum class LogLevel { Default, Error };

// The program's log (category "app"). Messages are complete lines.
class Logger {
public:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    virtual ~Logger() = default;

    virtual void log(LogLevel level, std::string_view message) = 0;
};

}  // namespace quillbin
