/*
 * Turns the history into compact JSON by appending directly to a byte buffer, and leaves reading
 * to readHistory. All encoding runs through one loop, which either keeps the whole document in the
 * buffer or passes it on in pieces and reuses the buffer between them. A refused piece or a
 * standard exception inside that loop ends the encoding with false.
 */
#include "store/history_codec.h"

#include <cstdint>
#include <cstring>
#include <exception>

#include "store/base64.h"
#include "store/history_reader.h"
#include "store/iso_date.h"
#include "store/json_string.h"

namespace quillbin {

namespace {

// Writes the compact form Boost.JSON's serializer gives, without building a
// document first: the structure is fixed.
class Writer {
public:
    explicit Writer(OutputBuffer& out) : out_(out) {}

    void raw(std::string_view text) { out_.append(text); }
    // `name` is one of the format's keys, none of which needs escaping.
    void key(std::string_view name, bool first = false) {
        // Room for the name plus a comma, two quotes and a colon. With `first` the comma is not
        // written, so "id" uses five of the six bytes reserved; commit takes the actual end.
        char* p = out_.reserveTail(name.size() + 4);
        if (!first) *p++ = ',';
        *p++ = '"';
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        *p++ = '"';
        *p++ = ':';
        out_.commit(p);
    }
    void string(std::string_view s) { appendJsonString(s, out_); }
    void base64(ByteView bytes) {
        // The two extra bytes are the quotes. Base64 characters need no JSON escaping, so they go
        // straight into the reserved space.
        char* p = out_.reserveTail(base64::encodedSize(bytes.size()) + 2);
        *p++ = '"';
        p = base64::encodeTo(bytes, p);
        *p++ = '"';
        out_.commit(p);
    }

private:
    OutputBuffer& out_;
};

// Absent optional fields are left out altogether, while the text, file paths and pin state are
// written even when empty or false. The id must stay first, as the one key without a leading
// comma.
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
    if (item.html) {
        w.key("html");
        w.string(*item.html);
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

bool HistoryCodec::encode(const std::vector<ClipItem>& items, OutputBuffer& out) {
    // The buffer cannot reach SIZE_MAX bytes, so the null sink is not dereferenced.
    return encodeInPieces(items, out, SIZE_MAX, nullptr);
}

bool HistoryCodec::encode(const std::vector<ClipItem>& items, OutputBuffer& scratch, const PieceSink& sink) {
    // The loop leaves the last piece, at least the closing bracket, in the buffer; it is sent only
    // when everything before it succeeded.
    return encodeInPieces(items, scratch, kPieceSize, &sink) && sink(scratch.view());
}

bool HistoryCodec::encodeInPieces(const std::vector<ClipItem>& items, OutputBuffer& out, std::size_t pieceSize,
                                  const PieceSink* sink) {
    try {
        out.clear();
        Writer writer(out);
        writer.raw("[");
        for (std::size_t i = 0; i < items.size(); ++i) {
            writer.raw(i == 0 ? "{" : ",{");
            encodeItem(items[i], writer);
            writer.raw("}");
            // Checked between whole items, so a piece may exceed the limit but no item is split.
            if (out.size() >= pieceSize) {
                if (!(*sink)(out.view())) return false;
                out.clear();
            }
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
    OutputBuffer out;
    codec.encode(items, out);
    return std::string(out.view());
}

}  // namespace quillbin
