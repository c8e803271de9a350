/*
 * Carries out history commands that arrive as plain strings and bytes, and answers each with a
 * value or an Error. Commands on one entry go through find(), which turns the id text into a
 * pointer into the store's list, and then read the entry or hand it to the store or the paste
 * function. Listing filters the store's items and takes its rows from a cache. Adding goes the
 * other way: the data is wrapped as a clipboard, which the store records, and the answer comes
 * through a callback.
 */
#include "shell/history_commands.h"

#include <algorithm>
#include <cctype>

#include "files/files.h"

namespace quillbin {

namespace {

using Refusal = HistoryCommands::Refusal;

HistoryCommands::Error error(Refusal refusal, std::string message) { return {refusal, std::move(message)}; }

// A caller's text in quotes, cut to `most` bytes.
std::string quoted(std::string_view text, std::size_t most) {
    std::string out(1, '"');
    out.append(text.substr(0, most));
    out += '"';
    return out;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A MIME type without its parameters and blanks, in lower case; the charset of
// a text type is kept apart.
struct MimeType {
    std::string essence;
    std::string charset;
};

// Splits at semicolons: what precedes the first is the essence, and of the parameters only charset
// is kept, the last one winning. Text/Plain; Charset="UTF-8" gives the essence text/plain and the
// charset utf-8. Without a charset parameter the field stays empty.
MimeType parseMimeType(std::string_view text) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    MimeType type;
    const auto semicolon = text.find(';');
    // With no semicolon find gives npos, and substr then takes the whole text.
    type.essence = lowerAscii(trim(text.substr(0, semicolon)));
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    while (!rest.empty()) {
        const auto next = rest.find(';');
        const auto parameter = trim(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos) continue;
        if (lowerAscii(trim(parameter.substr(0, equals))) != "charset") continue;
        auto value = trim(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        type.charset = lowerAscii(value);
    }
    return type;
}

// One copy handed over whole, read through the clipboard's interface so that
// the store records it by the rules of any other copy.
class OfferedCopy final : public Pasteboard {
public:
    std::optional<std::string> text;
    // The type is only a view, so it must name storage that outlives the offer; add() uses the
    // pasteboard_type constants.
    std::optional<std::pair<std::string_view, Bytes>> blob;
    std::vector<std::string> paths;

    std::int64_t changeCount() override { return 0; }
    std::vector<std::string> types() override {
        std::vector<std::string> out;
        if (text) out.emplace_back(pasteboard_type::string);
        if (blob) out.emplace_back(blob->first);
        if (!paths.empty()) out.emplace_back(pasteboard_type::fileURL);
        return out;
    }
    std::vector<std::string> filePaths() override { return paths; }
    bool hasFileURLs() override { return !paths.empty(); }
    std::optional<std::string> string() override { return text; }
    std::optional<Bytes> data(std::string_view type) override {
        if (blob && blob->first == type) return blob->second;
        return std::nullopt;
    }
    void clearContents() override {}
    void setData(Bytes, std::string_view) override {}
    void setString(std::string) override {}
    void writeFilePaths(std::vector<std::string>) override {}
};

}  // namespace

// Names match exactly, case included: png is a form, PNG is not.
std::optional<HistoryCommands::Form> HistoryCommands::formNamed(std::string_view name) {
    if (name == "text") return Form::text;
    if (name == "html") return Form::html;
    if (name == "rtf") return Form::rtf;
    if (name == "png") return Form::png;
    if (name == "files") return Form::files;
    return std::nullopt;
}

HistoryCommands::HistoryCommands(Services services)
    : services_(std::move(services)), filter_(services_.locale) {}

HistoryCommands::Result<HistoryCommands::Page> HistoryCommands::list(std::uint32_t offset, std::uint32_t limit,
                                                                     std::string_view search) {
    // Checked before filtering, so an overlong search costs no pass over the history.
    if (search.size() > kMaxSearchBytes) {
        return error(Refusal::tooLarge, "the search text is longer than " + std::to_string(kMaxSearchBytes) + " bytes");
    }
    const auto rows = filter_.rows(services_.store.items(), search);
    Page page;
    page.total = static_cast<std::uint32_t>(rows.size());
    // Both values are clamped so that no offset or limit reaches past the end: with 10 rows,
    // offset 8 and limit 5 give first 8 and count 2, while offset 20 gives first 10 and count 0.
    // The subtraction cannot wrap, as first is at most rows.size().
    const std::size_t first = std::min<std::size_t>(offset, rows.size());
    const std::size_t count = std::min<std::size_t>(limit, rows.size() - first);
    page.rows.reserve(count);
    for (std::size_t i = first; i < first + count; ++i) page.rows.push_back(rows_.of(*rows[i]));
    // Pruned against the whole history, not the search result, so a narrow search does not throw
    // away rows a later listing can reuse.
    rows_.keepOnly(services_.store.items());
    return page;
}

// The pointer leads into the store's own list and is good only until the history changes; copy()
// and paste() therefore copy the entry before going on.
HistoryCommands::Result<const ClipItem*> HistoryCommands::find(std::string_view id) const {
    const auto uuid = Uuid::parse(id);
    if (!uuid) return error(Refusal::unknownEntry, quoted(id, 64) + " is not an entry id");
    for (const auto& item : services_.store.items()) {
        if (item.id == *uuid) return &item;
    }
    return error(Refusal::unknownEntry, "no entry has the id " + uuid->toString());
}

// The form is checked before the id, so a call with both wrong is refused with badForm. A known
// form that the entry does not have gives formMissing.
HistoryCommands::Result<Bytes> HistoryCommands::read(std::string_view id, std::string_view formName) const {
    const auto form = formNamed(formName);
    if (!form) {
        return error(Refusal::badForm, quoted(formName, 32) +
                                           " is not a form (text, html, rtf, png or files)");
    }
    const auto found = find(id);
    if (const auto* refused = std::get_if<Error>(&found)) return *refused;
    const ClipItem& item = *std::get<const ClipItem*>(found);
    auto bytesOf = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    auto missing = [&](std::string_view what) {
        return error(Refusal::formMissing, "the entry has no " + std::string(what));
    };
    switch (*form) {
        case Form::text:
            if (item.kind == Kind::text) return bytesOf(item.text);
            if (item.kind == Kind::files) {
                std::string lines;
                // Each path ends in a newline, the last one included, so two paths give two
                // newlines.
                for (const auto& path : item.filePaths) lines += path + '\n';
                return bytesOf(lines);
            }
            return missing("text");
        case Form::html:
            if (item.kind == Kind::text && item.html) return bytesOf(*item.html);
            return missing("HTML");
        case Form::rtf:
            if (item.kind == Kind::text && item.rtf) return *item.rtf;
            return missing("RTF");
        case Form::png: {
            if (item.kind != Kind::image) return missing("image");
            const auto path = services_.store.imagePath(item);
            auto png = path ? files::readBytes(*path) : std::nullopt;
            // One refusal covers both an entry without an image path and a file that cannot be
            // read.
            if (!png) return error(Refusal::failed, "the entry's image file cannot be read");
            return std::move(*png);
        }
        case Form::files:
            if (item.kind != Kind::files || !services_.uriListFromPaths) return missing("file list");
            return bytesOf(services_.uriListFromPaths(item.filePaths));
    }
    // Each case above returns, so this is reached only by a Form value outside the enum.
    return missing("such form");
}

HistoryCommands::Result<HistoryCommands::Done> HistoryCommands::copy(std::string_view id) {
    const auto found = find(id);
    if (const auto* refused = std::get_if<Error>(&found)) return *refused;
    // A copy: putting it on the clipboard moves the entry within the history.
    const ClipItem item = *std::get<const ClipItem*>(found);
    if (!services_.store.copyToPasteboard(item, false)) {
        return error(Refusal::failed, "the entry cannot be put on the clipboard (its image file is missing)");
    }
    return Done{};
}

HistoryCommands::Result<HistoryCommands::Done> HistoryCommands::paste(std::string_view id, bool plainText) {
    const auto found = find(id);
    if (const auto* refused = std::get_if<Error>(&found)) return *refused;
    const ClipItem item = *std::get<const ClipItem*>(found);
    // No outcome is looked at here: Done means the request was accepted, not that the paste
    // arrived.
    if (services_.paste) services_.paste(item, plainText, kPasteDelay);
    return Done{};
}

HistoryCommands::Result<HistoryCommands::Done> HistoryCommands::setPinned(std::string_view id, bool pinned) {
    const auto found = find(id);
    if (const auto* refused = std::get_if<Error>(&found)) return *refused;
    const ClipItem& item = *std::get<const ClipItem*>(found);
    // togglePin flips the state, so it is called only when the state differs; repeating the same
    // request then changes nothing.
    if (item.pinned != pinned) services_.store.togglePin(item.id);
    return Done{};
}

HistoryCommands::Result<HistoryCommands::Done> HistoryCommands::remove(std::string_view id) {
    const auto found = find(id);
    if (const auto* refused = std::get_if<Error>(&found)) return *refused;
    services_.store.deleteItem(std::get<const ClipItem*>(found)->id);
    return Done{};
}

void HistoryCommands::clear() { services_.store.clearUnpinned(); }

// Checks the size, then the type, and fills one field of an OfferedCopy for the store to record.
// Each refusal here calls done before returning; past those, done is moved into the store's
// callback and must not be used in this function again.
void HistoryCommands::add(std::string_view mimeType, Bytes data, Added done) {
    if (data.size() > kMaxAddBytes) {
        // The shift turns bytes back into MiB: the limit is 67108864 bytes, which gives 64. A copy
        // of exactly that size is still taken.
        done(error(Refusal::tooLarge, "the copy is larger than " + std::to_string(kMaxAddBytes >> 20) + " MiB"));
        return;
    }
    const auto type = parseMimeType(mimeType);
    OfferedCopy offer;
    if (type.essence == "text/plain") {
        // A missing charset is taken as UTF-8, and us-ascii passes because ASCII bytes mean the
        // same in UTF-8.
        if (!type.charset.empty() && type.charset != "utf-8" && type.charset != "us-ascii") {
            done(error(Refusal::badType, "text is taken in UTF-8 only, not " + type.charset));
            return;
        }
        offer.text = std::string(data.begin(), data.end());
    } else if (type.essence == "image/png") {
        offer.blob.emplace(pasteboard_type::png, std::move(data));
    } else if (type.essence == "image/tiff") {
        offer.blob.emplace(pasteboard_type::tiff, std::move(data));
    } else if (type.essence == "text/uri-list" && services_.pathsFromUriList) {
        offer.paths = services_.pathsFromUriList(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (offer.paths.empty()) {
            done(error(Refusal::nothingToKeep, "the list names no local file"));
            return;
        }
    } else {
        done(error(Refusal::badType,
                   quoted(mimeType, 64) + " cannot be added (text/plain, image/png, image/tiff or text/uri-list)"));
        return;
    }
    services_.store.record(offer, std::nullopt, [done = std::move(done)](std::optional<Uuid> id) {
        if (!id) {
            done(error(Refusal::nothingToKeep, "the copy holds nothing to keep (blank text or an unreadable image)"));
        } else {
            done(id->toString());
        }
    });
}

}  // namespace quillbin
