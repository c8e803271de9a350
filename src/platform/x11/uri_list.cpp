/*
 * Converts between text/uri-list data and local file paths. Reading splits the text into lines,
 * trims them and passes each candidate through pathOfFileUri(), which checks scheme and host
 * before decoding; a line that fails is dropped and the rest still count. Writing escapes each
 * path byte by byte, so what it produces for an absolute path reads back as the same path.
 */
#include "platform/x11/uri_list.h"

#include <optional>

namespace quillbin::x11 {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: in "a%4" the sign is at 1 and 1 + 2 reaches the size 3, so
        // the text is rejected.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the byte of "/".
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case. ASCII only,
// whatever the locale.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::optional<std::string> pathOfFileUri(std::string_view uri) {
    if (!startsWithIgnoringCase(uri, "file:")) return std::nullopt;
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        std::string_view host = rest.substr(0, slash);
        // The length check makes the prefix match a full match, so "localhost.example" is not
        // taken for this machine.
        bool local = host.empty() || (host.size() == 9 && startsWithIgnoringCase(host, "localhost"));
        if (!local) return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return std::nullopt;
    // A query or fragment has no place in a local file URI.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    auto path = percentDecode(rest);
    // A decoded "%00" would cut the path short wherever it is used as a C string.
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

}  // namespace

std::vector<std::string> filePathsFromUriList(std::string_view uriList) {
    std::vector<std::string> paths;
    while (!uriList.empty()) {
        auto end = uriList.find('\n');
        // With no newline left, `end` is npos and the substring is the whole rest, so an
        // unterminated last line is read too.
        std::string_view line = uriList.substr(0, end);
        uriList = end == std::string_view::npos ? std::string_view{} : uriList.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        if (auto path = pathOfFileUri(line)) paths.push_back(std::move(*path));
    }
    return paths;
}

std::string uriListFromFilePaths(const std::vector<std::string>& paths) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string list;
    for (const auto& path : paths) {
        list += "file://";
        for (unsigned char c : path) {
            bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
            if (keep) {
                list += char(c);
            } else {
                list += '%';
                list += hex[c >> 4];
                list += hex[c & 15];
            }
        }
        list += "\r\n";
    }
    return list;
}

}  // namespace quillbin::x11
