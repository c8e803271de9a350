#pragma once

#include <string>
#include <vector>

#include "quillbin_session.h"

namespace quillbin::e2e {

// The program with its clipboard reports on, and the tools to play other
// clipboard owners and readers.
class ClipboardSession : public QuillbinSession {
protected:
    void SetUp() override;

    // The raw selection owner (see selection_owner.cpp); waits until it owns CLIPBOARD.
    Process* owner(const std::vector<std::string>& args);
    // Runs a client to its end: its exit status and its output.
    std::pair<int, std::string> run(std::vector<std::string> argv);
    // What `xclip -o` reads from the clipboard under `target`; nothing when it fails.
    std::optional<std::string> paste(const std::string& target = "UTF8_STRING");
    // Waits until `process`'s output holds `line`.
    bool waitForLine(Process* process, const std::string& line, std::chrono::milliseconds timeout = kDeadline);

    Process* quillbin = nullptr;

private:
    int runs_ = 0;
};

}  // namespace quillbin::e2e
