#include "store/history_codec.h"

#include <boost/json.hpp>

#include <cmath>
#include <exception>

#include "store/base64.h"
#include "store/iso_date.h"
#include "store/utf8.h"

namespace quillbin {

namespace json = boost::json;

namespace {

// Scratch memory per byte of input: the parsed tree of a typical history fits.
constexpr std::size_t kScratchPerInputByte = 2;

bool hasNonFiniteNumber(const json::value& v) {
    switch (v.kind()) {
        case json::kind::double_: return !std::isfinite(v.get_double());
        case json::kind::array:
            for (const auto& e : v.get_array()) {
                if (hasNonFiniteNumber(e)) return true;
            }
            return false;
        case json::kind::object:
            for (const auto& kv : v.get_object()) {
                if (hasNonFiniteNumber(kv.value())) return true;
            }
            return false;
        default: return false;
    }
}

bool readString(const json::value* v, std::string& out) {
    if (!v || !v->is_string()) return false;
    const json::string& s = v->get_string();
    out.assign(s.data(), s.size());
    return true;
}

// Optional keys: missing or null means absent; any other non-string fails.
bool readOptionalString(const json::value* v, std::optional<std::string>& out) {
    if (!v || v->is_null()) return true;
    if (!v->is_string()) return false;
    const json::string& s = v->get_string();
    out.emplace(s.data(), s.size());
    return true;
}

bool decodeItem(const json::value& element, ClipItem& item) {
    const json::object* object = element.if_object();
    if (!object) return false;
    const json::value* id = nullptr;
    const json::value* kind = nullptr;
    const json::value* text = nullptr;
    const json::value* rtf = nullptr;
    const json::value* imageFile = nullptr;
    const json::value* imageHash = nullptr;
    const json::value* filePaths = nullptr;
    const json::value* date = nullptr;
    const json::value* pinned = nullptr;
    const json::value* sourceApp = nullptr;
    for (const auto& kv : *object) {
        const json::string_view key = kv.key();
        const json::value* v = &kv.value();
        if (key == "id") id = v;
        else if (key == "kind") kind = v;
        else if (key == "text") text = v;
        else if (key == "rtf") rtf = v;
        else if (key == "imageFile") imageFile = v;
        else if (key == "imageHash") imageHash = v;
        else if (key == "filePaths") filePaths = v;
        else if (key == "date") date = v;
        else if (key == "pinned") pinned = v;
        else if (key == "sourceApp") sourceApp = v;
        else if (hasNonFiniteNumber(*v)) return false;  // unknown keys are ignored, junk is not
    }

    if (!id || !id->is_string()) return false;
    const auto parsedId = Uuid::parseUpperCase(std::string_view(id->get_string()));
    if (!parsedId) return false;
    item.id = *parsedId;

    if (!kind || !kind->is_string()) return false;
    const auto parsedKind = kindFromString(std::string_view(kind->get_string()));
    if (!parsedKind) return false;
    item.kind = *parsedKind;

    if (!readString(text, item.text)) return false;

    if (rtf && !rtf->is_null()) {
        if (!rtf->is_string()) return false;
        auto bytes = base64::decode(std::string_view(rtf->get_string()));
        if (!bytes) return false;
        item.rtf = std::move(bytes);
    }
    if (!readOptionalString(imageFile, item.imageFile)) return false;
    if (!readOptionalString(imageHash, item.imageHash)) return false;

    if (!filePaths || !filePaths->is_array()) return false;
    const json::array& paths = filePaths->get_array();
    item.filePaths.reserve(paths.size());
    for (const auto& p : paths) {
        if (!p.is_string()) return false;
        const json::string& s = p.get_string();
        item.filePaths.emplace_back(s.data(), s.size());
    }

    if (!date || !date->is_string()) return false;
    const auto parsedDate = iso_date::parse(std::string_view(date->get_string()));
    if (!parsedDate) return false;
    item.date = *parsedDate;

    if (!pinned || !pinned->is_bool()) return false;
    item.pinned = pinned->get_bool();

    return readOptionalString(sourceApp, item.sourceApp);
}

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
    // Nothing to escape, and valid UTF-8.
    static bool isPlain(std::string_view s) {
        bool ascii = true;
        for (char c : s) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || c == '"' || c == '\\') return false;
            ascii &= byte < 0x80;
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

std::optional<std::vector<ClipItem>> HistoryCodec::decode(std::string_view input) {
    try {
        const std::size_t wanted = input.size() * kScratchPerInputByte + 4096;
        if (scratch_.size() < wanted) scratch_.resize(wanted);
        json::monotonic_resource memory(scratch_.data(), scratch_.size());
        json::error_code error;
        const json::value root = json::parse(input, error, &memory);
        if (error) return std::nullopt;
        const json::array* array = root.if_array();
        if (!array) return std::nullopt;
        std::vector<ClipItem> items(array->size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!decodeItem((*array)[i], items[i])) return std::nullopt;
        }
        return items;
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory on a hostile file
    }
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
