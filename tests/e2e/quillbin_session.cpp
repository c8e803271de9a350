/*
 * Runs the program and its clipboard clients inside the test's X session, and judges the outcome
 * from history.json on disk. The file is read and parsed again at each look, so waiting for a copy
 * to arrive means polling it. Clients share one counter, which gives each its own name in the
 * session.
 */
#include "quillbin_session.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace quillbin::e2e {
namespace fs = std::filesystem;
namespace json = boost::json;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fractions of a second are lost, so two times within the same second give the same text.
std::string historyDate(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// 7 gives "00000000-0000-4000-8000-000000000007"; the 4 and the 8 are the UUID's version and
// variant digits. n must not be negative, or a minus sign lands in the last group.
std::string entryId(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    return id;
}

std::vector<json::object> entriesWithText(const json::array& history, const std::string& text) {
    std::vector<json::object> found;
    for (const auto& entry : history) {
        const auto* object = entry.if_object();
        if (!object) continue;
        const auto* value = object->if_contains("text");
        if (value && value->is_string() && value->as_string() == text) found.push_back(*object);
    }
    return found;
}

Process* QuillbinSession::startQuillbin(const std::string& name, const std::vector<std::string>& env) {
    // Another build of the program, to measure it against this one.
    const char* other = std::getenv("QUILLBIN_E2E_BINARY");
    return session->start(name, {other ? other : QUILLBIN_BINARY}, env);
}

std::optional<json::array> QuillbinSession::history() const {
    json::error_code error;
    json::value value = json::parse(fileText(historyFile()), error);
    // A missing, empty or half-written file ends up here as a parse error, not an exception, so a
    // poller can simply try again.
    if (error || !value.is_array()) return std::nullopt;
    return value.as_array();
}

std::optional<json::object> QuillbinSession::waitForTopText(const std::string& text) {
    std::optional<json::object> top;
    waitFor(
        [&] {
            auto entries = history();
            if (!entries || entries->empty() || !(*entries)[0].is_object()) return false;
            const auto& first = (*entries)[0].as_object();
            const auto* value = first.if_contains("text");
            if (!value || !value->is_string() || value->as_string() != text) return false;
            // Copied, because `entries` ends with this call. `top` is set only on a match, so a
            // timeout returns nothing.
            top = first;
            return true;
        },
        kDeadline);
    return top;
}

fs::path QuillbinSession::writeFile(const std::string& name, std::string_view contents) const {
    const fs::path file = session->root() / "files" / name;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before a client gets the path.
    std::ofstream(file, std::ios::binary) << contents;
    return file;
}

Process* QuillbinSession::xclipCopy(const std::string& target, const fs::path& file) {
    // -quiet keeps xclip in the foreground (no detached child holding our pipes).
    return session->start("xclip-" + std::to_string(++clients_),
                          {"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()});
}

Process* QuillbinSession::offer(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QUILLBIN_OFFER_CLIENT};
    argv.insert(argv.end(), args.begin(), args.end());
    Process* client = session->start("offer-" + std::to_string(++clients_), argv);
    // The newline makes sure the whole line has arrived. A timeout marks the test as failed but
    // does not end it, and the client is still returned.
    if (client && !waitFor([&] { return client->log().find("offered\n") != std::string::npos; }, kDeadline)) {
        ADD_FAILURE() << "offer client did not take the clipboard:\n" << client->log();
    }
    return client;
}

}  // namespace quillbin::e2e
