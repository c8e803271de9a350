#pragma once

#include <string>

#include "platform/logger.h"

namespace quillbin::linux_desktop {

// Writes to the systemd journal (SYSLOG_IDENTIFIER=quillbin, QUILLBIN_CATEGORY=<category>);
// to stderr instead when there is no journal, and to both when QUILLBIN_LOG_STDERR=1.
class JournalLogger final : public Logger {
public:
    explicit JournalLogger(std::string category = "app");

    void log(LogLevel level, std::string_view message) override;

private:
    std::string category_;
    bool journal_;
    bool stderr_;
};

}  // namespace quillbin::linux_desktop
