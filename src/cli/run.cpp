/*
 * Turns a parsed command line into an exit status, mostly by asking the running Quillbin over the
 * session bus. Parsing comes first, and help, version and usage errors are answered without a
 * connection. A plain start either hands over to a running panel or returns nothing, so that the
 * caller starts the program. The other actions go through run, which connects, settles the entry
 * id and then makes one call. Results go to standard output and messages to standard error, so a
 * script can pipe the one without the other.
 */
#include "cli/run.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "cli/arguments.h"
#include "cli/history_client.h"
#include "cli/listing.h"

namespace quillbin::cli {

namespace {

// An id line is short; more than this on standard input is not one.
constexpr std::size_t kMaxIdInput = 1 << 20;
// What the running program takes in one added copy.
constexpr std::size_t kMaxAddBytes = std::size_t{64} << 20;

void print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

int usageError(const std::string& message) {
    print(stderr, "quillbin: " + message + "\n");
    print(stderr, kUsage);
    return 2;
}

// Prints `message` as it stands: unlike usageError it adds no "quillbin: " prefix, so callers that
// want one put it in the text.
int fail(const std::string& message) {
    print(stderr, message + "\n");
    return 1;
}

// A write may take only part of the data, so the loop goes on from where it stopped: if 4096 of
// 65536 bytes were taken, 61440 remain. An interrupted call is repeated; a write that fails or
// takes nothing ends it with false.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Standard input to its end, or nothing when it holds more than `limit` bytes
// or cannot be read.
std::optional<std::string> readInput(std::size_t limit) {
    std::string data;
    char chunk[65536];
    while (true) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return data;
        // Checked before the chunk is added, so `data` never outgrows the limit. Input of exactly
        // `limit` bytes is accepted, one byte more is not.
        if (data.size() + std::size_t(n) > limit) return std::nullopt;
        data.append(chunk, std::size_t(n));
    }
}

// Null when the call succeeded. The pointer leads into `answer`, which must outlive its use.
template <typename T>
const Failure* failed(const Answer<T>& answer) {
    return std::get_if<Failure>(&answer);
}

int run(const Invocation& invocation) {
    auto connected = HistoryClient::connect();
    if (const auto* failure = failed(connected)) return fail(failure->message);
    auto& client = std::get<HistoryClient>(connected);

    std::string id = invocation.id;
    // A dash stands for an id on standard input, as when a launcher's chosen line is piped back.
    // It is resolved once here, ahead of the switch, so every action that takes an id accepts it.
    if (id == "-") {
        const auto input = readInput(kMaxIdInput);
        if (!input) return fail("quillbin: standard input holds no entry id");
        id = idFromLine(*input);
        if (id.empty()) return fail("quillbin: no entry was chosen (standard input is empty)");
    }
    auto done = [](const Answer<Done>& answer) { return failed(answer) ? fail(failed(answer)->message) : 0; };

    switch (invocation.action) {
        case Action::togglePanel: return done(client.togglePanel());
        case Action::showPanel: return done(client.showPanel());
        case Action::copy: return done(client.copy(id));
        case Action::paste: return done(client.paste(id, invocation.plainText));
        case Action::pin: return done(client.setPinned(id, true));
        case Action::unpin: return done(client.setPinned(id, false));
        case Action::remove: return done(client.remove(id));
        case Action::clear: return done(client.clear());
        case Action::list: {
            auto listing = client.list(invocation.offset, invocation.limit, invocation.search);
            if (const auto* failure = failed(listing)) return fail(failure->message);
            writeEntries(std::get<Listing>(listing).entries, invocation.format,
                         [](std::string_view piece) { print(stdout, piece); });
            // Output is buffered, so the last piece may reach its destination only here. A failure
            // at this point, such as a full disk, still has to show in the exit status.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        case Action::get: {
            auto pipe = client.get(id, invocation.form);
            if (const auto* failure = failed(pipe)) return fail(failure->message);
            const int fd = std::get<int>(pipe);
            char chunk[65536];
            bool ok = true;
            while (ok) {
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // Zero bytes mean the writing end was closed, which counts as success; a
                    // negative count is a read error. Either way the loop ends and the descriptor
                    // is closed below.
                    ok = n == 0;
                    break;
                }
                ok = writeAll(STDOUT_FILENO, chunk, std::size_t(n));
            }
            ::close(fd);
            return ok ? 0 : fail("quillbin: the entry's data could not be passed on");
        }
        case Action::add: {
            if (::isatty(STDIN_FILENO)) return fail("quillbin: add reads the copy from standard input (a pipe or a file)");
            // Read here, then handed over whole as a file: the running program
            // never waits on a slow writer.
            const auto data = readInput(kMaxAddBytes);
            if (!data) return fail("quillbin: standard input is larger than 64 MiB or cannot be read");
            const int memory = ::memfd_create("quillbin-add", MFD_CLOEXEC);
            // Writing leaves the file position at the end, and a passed descriptor shares that
            // position. Without the seek back to 0 the receiver would start reading after the last
            // byte.
            if (memory < 0 || !writeAll(memory, data->data(), data->size()) || ::lseek(memory, 0, SEEK_SET) != 0) {
                if (memory >= 0) ::close(memory);
                return fail(std::string("quillbin: the copy could not be prepared: ") + std::strerror(errno));
            }
            auto added = client.add(memory, invocation.mimeType);
            ::close(memory);
            if (const auto* failure = failed(added)) return fail(failure->message);
            print(stdout, std::get<std::string>(added) + "\n");
            return 0;
        }
        // runCommandLine settles these three before it calls run; they are listed so that the
        // switch names every action.
        case Action::start:
        case Action::help:
        case Action::version: break;
    }
    return 0;
}

}  // namespace

std::optional<int> runCommandLine(std::span<char* const> arguments, bool openRunningPanel) {
    const auto parsed = parseArguments(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) return usageError(error->message);
    const auto& invocation = std::get<Invocation>(parsed);
    switch (invocation.action) {
        case Action::help: print(stdout, kHelp); return 0;
        case Action::version: print(stdout, "quillbin " QUILLBIN_VERSION "\n"); return 0;
        case Action::start: {
            if (!openRunningPanel) return std::nullopt;
            auto connected = HistoryClient::connect();
            // Without a session bus no running program can be asked, so the desktop program is
            // left to start.
            if (failed(connected)) return std::nullopt;
            const auto shown = std::get<HistoryClient>(connected).showPanel();
            if (!failed(shown)) return 0;
            // Only a missing owner of the bus name lets the program start. Any other failure means
            // that an instance may be there, so it is reported with status 1.
            if (failed(shown)->notRunning) return std::nullopt;
            return fail(failed(shown)->message);
        }
        default: return run(invocation);
    }
}

bool showRunningPanel(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        auto connected = HistoryClient::connect();
        auto* client = std::get_if<HistoryClient>(&connected);
        if (!client) return false;
        const auto shown = client->showPanel();
        if (!failed(shown)) return true;
        // The deadline is tested after a call, so even a patience of zero gives one attempt. Only
        // a missing bus name is worth waiting for; other failures end the loop at once. With 200
        // ms and quick answers, the calls come at about 0, 50, 100, 150 and 200 ms.
        if (!failed(shown)->notRunning || std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(50'000);
    }
}

}  // namespace quillbin::cli
