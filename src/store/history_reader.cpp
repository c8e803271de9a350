/*
 * Parses the history JSON as a stream: Boost.JSON's push parser calls Handler for each token, and
 * Handler builds one ClipItem at a time. The nesting depth and the last key seen tell a callback
 * where its value sits, hence whether to store, skip or refuse it. Strings may come in several
 * pieces, so their target is picked at the first piece and their value is checked after the last.
 * An entry joins the list when its object closes with the required keys present. A callback that
 * returns false stops the parse, and readHistory then returns nothing, dropping entries already
 * built.
 */
#include "store/history_reader.h"

#include <boost/json/basic_parser_impl.hpp>

#include <cmath>
#include <exception>

#include "store/base64.h"
#include "store/iso_date.h"

namespace quillbin {

namespace {

namespace json = boost::json;

// The position of each name is its bit number in `seen_`: id is bit 0, filePaths bit 7.
enum class Field { id, kind, text, rtf, html, imageFile, imageHash, filePaths, date, pinned, sourceApp, unknown };

constexpr unsigned bit(Field f) { return 1u << static_cast<unsigned>(f); }

// The length picks the few names worth comparing. The match is exact, so "Id" is unknown and its
// value is skipped.
Field fieldOf(std::string_view key) {
    switch (key.size()) {
        case 2: if (key == "id") return Field::id; break;
        case 3: if (key == "rtf") return Field::rtf; break;
        case 4:
            if (key == "kind") return Field::kind;
            if (key == "text") return Field::text;
            if (key == "date") return Field::date;
            if (key == "html") return Field::html;
            break;
        case 6: if (key == "pinned") return Field::pinned; break;
        case 9:
            if (key == "imageFile") return Field::imageFile;
            if (key == "imageHash") return Field::imageHash;
            if (key == "filePaths") return Field::filePaths;
            if (key == "sourceApp") return Field::sourceApp;
            break;
        default: break;
    }
    return Field::unknown;
}

// Where a value sits decides what it may be: the file's one array, an entry
// object in it, an entry's field, a path in an entry's path list, or anything
// under a key the program does not know (skipped, but still checked for junk).
enum class Slot { top, entry, field, path, skipped };

class Handler {
public:
    // The parser reads these four limits from its handler. The largest size_t switches them off,
    // leaving the input's own length as the bound.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    explicit Handler(std::vector<ClipItem>& items) : items_(items) {}

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code& ec) { return check(sawArray_, ec); }

    bool on_array_begin(json::error_code& ec) {
        // The slot must be taken before `depth_` grows: it describes where the array itself sits,
        // not what is inside it.
        const Slot s = slot();
        ++depth_;
        switch (s) {
            case Slot::top: sawArray_ = true; return true;
            case Slot::field:
                if (field_ == Field::filePaths) {
                    item_.filePaths.clear();  // a repeated key counts once, the last one
                    inPaths_ = true;
                    seen(Field::filePaths);
                    return true;
                }
                // An array under an unknown key is walked as skipped content; under any other
                // known key it fails the file.
                return check(field_ == Field::unknown, ec);
            case Slot::skipped: return true;
            default: return check(false, ec);
        }
    }
    bool on_array_end(std::size_t, json::error_code&) {
        --depth_;
        // Back at depth 2 the path list has closed, so later arrays in this entry, also at depth
        // 3, are not taken for paths.
        if (depth_ == 2) inPaths_ = false;
        return true;
    }

    bool on_object_begin(json::error_code& ec) {
        const Slot s = slot();
        ++depth_;
        switch (s) {
            case Slot::entry:
                // `item_` was moved from when the last entry closed. A fresh one also keeps
                // optionals of that entry from showing up in this one.
                item_ = ClipItem{};
                seen_ = 0;
                return true;
            case Slot::field: return check(field_ == Field::unknown, ec);
            case Slot::skipped: return true;
            default: return check(false, ec);
        }
    }
    bool on_object_end(std::size_t, json::error_code& ec) {
        --depth_;
        // Only an object that closes back to depth 1 is an entry. Objects under unknown keys close
        // at depth 2 or deeper and need no keys.
        if (depth_ != 1) return true;
        constexpr unsigned required = bit(Field::id) | bit(Field::kind) | bit(Field::text) |
                                      bit(Field::filePaths) | bit(Field::date) | bit(Field::pinned);
        if (!check((seen_ & required) == required, ec)) return false;
        items_.push_back(std::move(item_));
        return true;
    }

    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        // Keys inside skipped values are ignored, so `field_` keeps naming the entry's own key
        // until the next one at depth 2.
        if (depth_ == 2) key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code&) {
        if (depth_ != 2) return true;
        // An empty `key_` means the key came whole and can be matched without a copy. Otherwise
        // this is the last piece, and `key_` is emptied for the next key.
        if (key_.empty()) {
            field_ = fieldOf(std::string_view(s.data(), s.size()));
        } else {
            key_.append(s.data(), s.size());
            field_ = fieldOf(key_);
            key_.clear();
        }
        return true;
    }

    bool on_string_part(json::string_view s, std::size_t, json::error_code& ec) {
        // The target is chosen once per string. Choosing again at a later piece would clear the
        // text gathered so far or add a second path.
        if (!inString_) {
            if (!beginString(ec)) return false;
            inString_ = true;
        }
        if (target_) target_->append(s.data(), s.size());
        return true;
    }
    bool on_string(json::string_view s, std::size_t, json::error_code& ec) {
        if (!inString_) {
            // The whole string in one piece: Base64 is read straight from the input.
            if (slot() == Slot::field && field_ == Field::rtf) {
                seen(Field::rtf);
                return check(decodeRtf(std::string_view(s.data(), s.size())), ec);
            }
            if (!beginString(ec)) return false;
        }
        inString_ = false;
        // No target means a skipped string: there is nothing to store and no field to mark as
        // seen.
        if (!target_) return true;
        target_->append(s.data(), s.size());
        return check(endString(), ec);
    }

    // Digits need no gathering, as the parser hands over the finished number in one of the next
    // three callbacks.
    bool on_number_part(json::string_view, json::error_code&) { return true; }
    bool on_int64(std::int64_t, json::string_view, json::error_code& ec) { return check(ignorable(), ec); }
    bool on_uint64(std::uint64_t, json::string_view, json::error_code& ec) { return check(ignorable(), ec); }
    bool on_double(double d, json::string_view, json::error_code& ec) {
        // A number such as 1e999 overflows to infinity and fails the file even under an unknown
        // key.
        return check(std::isfinite(d) && ignorable(), ec);
    }
    bool on_bool(bool b, json::error_code& ec) {
        if (slot() == Slot::field && field_ == Field::pinned) {
            item_.pinned = b;
            seen(Field::pinned);
            return true;
        }
        return check(ignorable(), ec);
    }
    // For an optional field null means absent, and it also wipes a value set by an earlier
    // duplicate key. A required field refuses null, since `ignorable` is false for it.
    bool on_null(json::error_code& ec) {
        if (slot() == Slot::field) {
            switch (field_) {
                case Field::rtf: item_.rtf.reset(); return true;
                case Field::html: item_.html.reset(); return true;
                case Field::imageFile: item_.imageFile.reset(); return true;
                case Field::imageHash: item_.imageHash.reset(); return true;
                case Field::sourceApp: item_.sourceApp.reset(); return true;
                default: break;
            }
        }
        return check(ignorable(), ec);
    }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

private:
    void seen(Field f) { seen_ |= bit(f); }

    // The parser expects an error code whenever a callback returns false, so both are set together
    // here.
    static bool check(bool ok, json::error_code& ec) {
        if (!ok) ec = json::error::syntax;
        return ok;
    }
    // `depth_` counts the open arrays and objects. In [{"filePaths":["a"]}] the string "a" is met
    // at depth 3 with `inPaths_` set, so it is a path; at the same depth under an unknown key it
    // is skipped.
    Slot slot() const {
        switch (depth_) {
            case 0: return Slot::top;
            case 1: return Slot::entry;
            case 2: return Slot::field;
            default: return depth_ == 3 && inPaths_ ? Slot::path : Slot::skipped;
        }
    }
    bool ignorable() const {
        const Slot s = slot();
        return s == Slot::skipped || (s == Slot::field && field_ == Field::unknown);
    }

    // Picks where the string's pieces go (nowhere for a skipped string).
    bool beginString(json::error_code& ec) {
        target_ = nullptr;
        switch (slot()) {
            // The pointer stays good while the string is read, because the list grows again only
            // when the next path begins.
            case Slot::path: target_ = &item_.filePaths.emplace_back(); return true;
            case Slot::skipped: return true;
            case Slot::field: break;
            default: return check(false, ec);
        }
        switch (field_) {
            case Field::unknown: return true;
            // These two are never strings: pinned must be a boolean and filePaths an array.
            case Field::pinned:
            case Field::filePaths: return check(false, ec);
            case Field::text:
                item_.text.clear();
                target_ = &item_.text;
                return true;
            case Field::html:  // large like a text: no copy through the scratch string
                target_ = &item_.html.emplace();
                return true;
            // Short values, and RTF that comes in pieces, are gathered whole in `scratch_` because
            // `endString` can convert them only when complete.
            default:
                scratch_.clear();
                target_ = &scratch_;
                return true;
        }
    }

    bool endString() {
        // A path is already in its list, and filePaths was marked as seen when the array opened.
        if (slot() == Slot::path) return true;
        // Marking before the checks below does no harm: a failed check ends the whole parse.
        seen(field_);
        switch (field_) {
            case Field::text: return true;
            case Field::id:
                if (auto id = Uuid::parseUpperCase(scratch_)) {
                    item_.id = *id;
                    return true;
                }
                return false;
            case Field::kind:
                if (auto kind = kindFromString(scratch_)) {
                    item_.kind = *kind;
                    return true;
                }
                return false;
            case Field::date:
                if (auto date = iso_date::parse(scratch_)) {
                    item_.date = *date;
                    return true;
                }
                return false;
            case Field::rtf: return decodeRtf(scratch_);
            case Field::html: return true;
            case Field::imageFile: item_.imageFile = scratch_; return true;
            case Field::imageHash: item_.imageHash = scratch_; return true;
            case Field::sourceApp: item_.sourceApp = scratch_; return true;
            default: return false;
        }
    }

    // Shared by both routes: RTF that came whole is decoded from the parser's view, RTF in pieces
    // from `scratch_`.
    bool decodeRtf(std::string_view text) {
        auto bytes = base64::decode(text);
        if (!bytes) return false;
        item_.rtf = std::move(bytes);
        return true;
    }

    // Owned by readHistory and must outlive the handler.
    std::vector<ClipItem>& items_;
    ClipItem item_;
    unsigned seen_ = 0;
    int depth_ = 0;
    bool sawArray_ = false;
    bool inPaths_ = false;
    bool inString_ = false;
    Field field_ = Field::unknown;
    // Null while a skipped string is read; otherwise points into `item_` or at `scratch_`.
    std::string* target_ = nullptr;
    std::string key_;
    std::string scratch_;
};

}  // namespace

std::optional<std::vector<ClipItem>> readHistory(std::string_view input) {
    try {
        std::vector<ClipItem> items;
        // A guess to save regrowth, not a limit: a file of 1 MiB reserves 1024 + 16 = 1040
        // entries.
        items.reserve(input.size() / 1024 + 16);  // entries are rarely smaller
        json::basic_parser<Handler> parser(json::parse_options{}, items);
        json::error_code error;
        // False says no more input follows, so a document cut short is an error rather than a
        // pause.
        const std::size_t used = parser.write_some(false, input.data(), input.size(), error);
        // The parser stops after the first complete value without complaint, so the count of bytes
        // used is what catches anything but white space after the array.
        if (error || !parser.done() || used != input.size()) return std::nullopt;
        return items;
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory on a hostile file
    }
}

}  // namespace quillbin
