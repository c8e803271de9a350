#include "cli/listing.h"

#include <cstdio>

namespace quillbin::cli {

namespace {

constexpr std::string_view kPinMark = "\xF0\x9F\x93\x8C ";  // 📌, as the panel marks pinned rows

// JSON string escapes (RFC 8259). The bus guarantees valid UTF-8, so nothing
// beyond the control characters, quote and backslash needs care.
void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// The text on one line with no tab in it, for launchers and terminals.
void appendOneLine(std::string& out, std::string_view s) {
    for (const char c : s) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace

std::string formatEntries(const std::vector<Entry>& entries, ListFormat format) {
    std::string out;
    if (format == ListFormat::json) {
        out += '[';
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            out += i ? ",\n {" : "\n {";
            out += "\"id\": ";
            appendJsonString(out, e.id);
            out += ", \"kind\": ";
            appendJsonString(out, e.kind);
            out += ", \"preview\": ";
            appendJsonString(out, e.preview);
            out += e.pinned ? ", \"pinned\": true" : ", \"pinned\": false";
            out += ", \"date\": ";
            appendJsonString(out, e.date);
            out += ", \"application\": ";
            if (e.application.empty()) {
                out += "null";
            } else {
                appendJsonString(out, e.application);
            }
            out += '}';
        }
        out += entries.empty() ? "]\n" : "\n]\n";
        return out;
    }
    for (const auto& e : entries) {
        out += e.id;
        if (format == ListFormat::dmenu) {
            out += '\t';
        } else {
            out += "  " + e.date + "  " + e.kind + (e.kind.size() < 5 ? std::string(5 - e.kind.size(), ' ') : "") + "  ";
        }
        if (e.pinned) out += kPinMark;
        appendOneLine(out, e.preview);
        out += '\n';
    }
    return out;
}

std::string idFromLine(std::string_view input) {
    auto line = input.substr(0, input.find('\n'));
    line = line.substr(0, line.find('\t'));
    while (!line.empty() && (line.front() == ' ' || line.back() == ' ' || line.back() == '\r')) {
        if (line.front() == ' ') {
            line.remove_prefix(1);
        } else {
            line.remove_suffix(1);
        }
    }
    // The plain form's fields are separated by two spaces.
    return std::string(line.substr(0, line.find("  ")));
}

}  // namespace quillbin::cli
