#include "cli/listing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

namespace quillbin::cli {

namespace {

constexpr std::string_view kPinMark = "\xF0\x9F\x93\x8C ";  // 📌, as the panel marks pinned rows

// Whether any of the 8 bytes in `word` needs an escape in a JSON string: a
// control character, a quote or a backslash (the classic test for a zero byte,
// applied to the word and to its differences from '"' and '\\').
bool anyNeedsEscape(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::uint64_t below0x20 = (word - 0x20 * kOnes) & ~word & kHighs;
    return below0x20 | hasZero(word ^ ('"' * kOnes)) | hasZero(word ^ ('\\' * kOnes));
}

// JSON string escapes (RFC 8259). The program sends valid UTF-8, so nothing
// beyond the control characters, quote and backslash needs care; the runs
// between them are copied whole, found eight bytes at a time (a full listing
// is a megabyte of text, nearly all of it needing no escape).
void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    std::size_t from = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (!anyNeedsEscape(word)) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(s[i]);
        ++i;
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.substr(from, i - 1 - from));
        from = i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            }
        }
    }
    out.append(s.substr(from));
    out += '"';
}

// The text on one line with no tab in it, for launchers and terminals.
void appendOneLine(std::string& out, std::string_view s) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\t' && s[i] != '\n' && s[i] != '\r') continue;
        out.append(s.substr(from, i - from));
        out += ' ';
        from = i + 1;
    }
    out.append(s.substr(from));
}

}  // namespace

void writeEntries(const std::vector<Entry>& entries, ListFormat format,
                  const std::function<void(std::string_view)>& write) {
    // One buffer of about 64 KiB, handed on whenever it fills: a long list is
    // never held whole (each new page of memory is a page fault to pay).
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    std::string out;
    out.reserve(kPiece + 4096);
    auto flushIfFull = [&] {
        if (out.size() < kPiece) return;
        write(out);
        out.clear();
    };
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
            flushIfFull();
        }
        out += entries.empty() ? "]\n" : "\n]\n";
        write(out);
        return;
    }
    for (const auto& e : entries) {
        out += e.id;
        if (format == ListFormat::dmenu) {
            out += '\t';
        } else {
            out += "  ";
            out += e.date;
            out += "  ";
            out += e.kind;
            if (e.kind.size() < 5) out.append(5 - e.kind.size(), ' ');
            out += "  ";
        }
        if (e.pinned) out += kPinMark;
        appendOneLine(out, e.preview);
        out += '\n';
        flushIfFull();
    }
    if (!out.empty()) write(out);
}

std::string formatEntries(const std::vector<Entry>& entries, ListFormat format) {
    std::string all;
    writeEntries(entries, format, [&all](std::string_view piece) { all += piece; });
    return all;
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
