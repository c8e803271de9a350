#pragma once

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "x_session.h"

namespace quillbin::e2e {

// How long the tests give the program (under sanitizers) to react.
inline constexpr auto kDeadline = 30s;

// The program and the clipboard clients in one XSession.
class QuillbinSession : public XSessionTest {
protected:
    std::filesystem::path dataDir() const { return session->dataHome() / "Quillbin"; }
    std::filesystem::path historyFile() const { return dataDir() / "history.json"; }

    Process* startQuillbin(const std::string& name = "quillbin", const std::vector<std::string>& env = {});

    // history.json as parsed; nothing while it is missing or not a JSON array.
    std::optional<boost::json::array> history() const;
    // Waits until history.json's first entry has this "text"; returns that entry.
    std::optional<boost::json::object> waitForTopText(const std::string& text);

    // Writes `contents` to a file in the session folder and returns its path.
    std::filesystem::path writeFile(const std::string& name, std::string_view contents) const;

    // Another application copies: xclip on the CLIPBOARD selection, serving
    // `file` under `target` until the clipboard is taken over.
    Process* xclipCopy(const std::string& target, const std::filesystem::path& file);
    // The offer client with the given arguments; waits until it owns the clipboard.
    Process* offer(const std::vector<std::string>& args);

private:
    int clients_ = 0;
};

// The fields of a history.json entry as the program writes them: the date in
// UTC ("2024-05-01T09:30:00Z"), and a valid UUID that is the same for the same n.
std::string historyDate(std::chrono::system_clock::time_point when);
std::string entryId(int n);

// Entries of `history` whose "text" is `text`.
std::vector<boost::json::object> entriesWithText(const boost::json::array& history, const std::string& text);
std::string fileText(const std::filesystem::path& file);

}  // namespace quillbin::e2e
