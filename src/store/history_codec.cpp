#include "store/history_codec.h"

#include <boost/json/serialize.hpp>
#include <boost/json/string_view.hpp>

#include <cstdint>
#include <cstring>
#include <exception>

#include "store/base64.h"
#include "store/history_reader.h"
#include "store/iso_date.h"
#include "store/utf8.h"

namespace quillbin {

namespace json = boost::json;

namespace {

// Writes the compact form Boost.JSON's serializer gives, without building a
// document first: the structure is fixed, and every string that needs escaping
// goes through the serializer.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void raw(std::string_view text) { out_.append(text); }
    void key(std::string_view name, bool first = false) {
        if (!first) out_ += ',';
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    void string(std::string_view s) {
        if (isPlain(s)) {
            out_ += '"';
            out_ += s;
            out_ += '"';
            return;
        }
        // Ill-formed UTF-8 would make the whole file unreadable next time.
        std::string valid;
        if (!utf8::isValid(s)) {
            valid = utf8::sanitized(s);
            s = valid;
        }
        out_ += json::serialize(json::string_view(s.data(), s.size()));
    }
    void base64(ByteView bytes) {
        out_ += '"';
        base64::appendEncoded(bytes, out_);
        out_ += '"';
    }

private:
    // Nothing to escape, and valid UTF-8. Checks eight bytes at a time for
    // control characters, quotes, backslashes and non-ASCII bytes.
    static bool isPlain(std::string_view s) {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        const auto hasZeroByte = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
        bool ascii = true;
        std::size_t pos = 0;
        for (; pos + 8 <= s.size(); pos += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + pos, 8);
            if (~((w | highs) - 0x20 * ones) & ~w & highs) return false;  // a byte below 0x20
            if (hasZeroByte(w ^ ('"' * ones)) || hasZeroByte(w ^ ('\\' * ones))) return false;
            if (w & highs) ascii = false;
        }
        for (; pos < s.size(); ++pos) {
            const auto byte = static_cast<unsigned char>(s[pos]);
            if (byte < 0x20 || byte == '"' || byte == '\\') return false;
            if (byte >= 0x80) ascii = false;
        }
        return ascii || utf8::isValid(s);
    }

    std::string& out_;
};

void encodeItem(const ClipItem& item, Writer& w) {
    w.key("id", true);
    w.string(item.id.toString());
    w.key("kind");
    w.string(toString(item.kind));
    w.key("text");
    w.string(item.text);
    if (item.rtf) {
        w.key("rtf");
        w.base64(*item.rtf);
    }
    if (item.imageFile) {
        w.key("imageFile");
        w.string(*item.imageFile);
    }
    if (item.imageHash) {
        w.key("imageHash");
        w.string(*item.imageHash);
    }
    w.key("filePaths");
    w.raw("[");
    for (std::size_t i = 0; i < item.filePaths.size(); ++i) {
        if (i > 0) w.raw(",");
        w.string(item.filePaths[i]);
    }
    w.raw("]");
    w.key("date");
    w.string(iso_date::format(item.date));
    w.key("pinned");
    w.raw(item.pinned ? "true" : "false");
    if (item.sourceApp) {
        w.key("sourceApp");
        w.string(*item.sourceApp);
    }
}

}  // namespace

std::optional<std::vector<ClipItem>> HistoryCodec::decode(std::string_view json) {
    return readHistory(json);
}

bool HistoryCodec::encode(const std::vector<ClipItem>& items, std::string& out) {
    try {
        out.clear();
        Writer writer(out);
        writer.raw("[");
        for (std::size_t i = 0; i < items.size(); ++i) {
            writer.raw(i == 0 ? "{" : ",{");
            encodeItem(items[i], writer);
            writer.raw("}");
        }
        writer.raw("]");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::vector<ClipItem>> decodeHistory(std::string_view json) {
    HistoryCodec codec;
    return codec.decode(json);
}

std::string encodeHistory(const std::vector<ClipItem>& items) {
    HistoryCodec codec;
    std::string out;
    codec.encode(items, out);
    return out;
}

}  // namespace quillbin
