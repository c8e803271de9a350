/*
 * Sends each message to the systemd journal, to stderr or to both. The constructor settles this
 * once through two flags, at least one of which is always set, and log() follows them.
 */
#include "platform/linux/journal_logger.h"

#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

#include <systemd/sd-journal.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace quillbin::linux_desktop {

// The value of stderr_ depends on journal_, and members are initialised in declaration order, so
// journal_ must stay declared first. The environment variable is read only when the journal socket
// is writable.
JournalLogger::JournalLogger(std::string category)
    : category_(std::move(category)),
      journal_(::access("/run/systemd/journal/socket", W_OK) == 0),
      stderr_(!journal_ || [] {
          const char* mirror = std::getenv("QUILLBIN_LOG_STDERR");
          return mirror && std::strcmp(mirror, "1") == 0;
      }()) {}

void JournalLogger::log(LogLevel level, std::string_view message) {
    const bool error = level == LogLevel::Error;
    if (journal_) {
        const std::string fields[] = {
            "MESSAGE=" + std::string(message),
            error ? "PRIORITY=" + std::to_string(LOG_ERR) : "PRIORITY=" + std::to_string(LOG_NOTICE),
            "SYSLOG_IDENTIFIER=quillbin",
            "QUILLBIN_CATEGORY=" + category_,
        };
        // These point into the strings above without copying, so the strings must outlive the
        // send. Explicit lengths let a message contain newlines.
        iovec vectors[std::size(fields)];
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            vectors[i].iov_base = const_cast<char*>(fields[i].data());
            vectors[i].iov_len = fields[i].size();
        }
        sd_journal_sendv(vectors, int(std::size(vectors)));
    }
    if (stderr_) {
        // One write per line keeps lines whole when other processes share stderr.
        std::string line = "quillbin[" + category_ + "]" + (error ? " error: " : ": ");
        line += message;
        line += '\n';
        std::cerr.write(line.data(), std::streamsize(line.size())).flush();
    }
}

}  // namespace quillbin::linux_desktop
