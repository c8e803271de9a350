/*
 * Starts the program with its clipboard and hotkey reports on, then plays other clipboard owners
 * and readers as separate processes, judged by their logs and exit statuses. One counter numbers
 * them all.
 */
#include "clipboard_session.h"

namespace quillbin::e2e {

void ClipboardSession::SetUp() {
    QuillbinSession::SetUp();
    // A fatal assertion in the base returns only from the base's SetUp, so this one must stop
    // itself.
    if (HasFatalFailure()) return;
    quillbin = startQuillbin("quillbin", {"QUILLBIN_TEST_LOG_CLIPBOARD=1", "QUILLBIN_TEST_LOG_HOTKEY=1"});
    ASSERT_NE(quillbin, nullptr);
    // The hotkey is registered after the clipboard's manager is set up.
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("test-hook: hotkey ") != std::string::npos; }, kDeadline))
        << quillbin->log();
}

Process* ClipboardSession::owner(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QUILLBIN_SELECTION_OWNER};
    argv.insert(argv.end(), args.begin(), args.end());
    Process* client = session->start("owner-" + std::to_string(++runs_), argv);
    // Does not end the test: the client is still returned, though it never reported ownership.
    if (client && !waitForLine(client, "offered")) ADD_FAILURE() << "owner did not take the clipboard:\n" << client->log();
    return client;
}

std::pair<int, std::string> ClipboardSession::run(std::vector<std::string> argv) {
    Process* process = session->start("run-" + std::to_string(++runs_), std::move(argv));
    if (!process) return {-1, ""};
    // A client that outlasts the deadline also gives -1, which paste turns into nothing.
    const int status = process->wait(kDeadline).value_or(-1);
    return {status, process->log()};
}

std::optional<std::string> ClipboardSession::paste(const std::string& target) {
    auto [status, output] = run({"xclip", "-o", "-selection", "clipboard", "-t", target});
    if (status != 0) return std::nullopt;
    return output;
}

bool ClipboardSession::waitForLine(Process* process, const std::string& line, std::chrono::milliseconds timeout) {
    // The newline rules out a half-written line; the start is not anchored, so "offered" also
    // matches "not offered".
    return waitFor([&] { return process->log().find(line + "\n") != std::string::npos; }, timeout);
}

}  // namespace quillbin::e2e
