/*
 * Builds a complete JSON document in memory from the clip items, then serialises it in one step.
 * Each item becomes an object whose binary rich text is first turned into Base64 text, since JSON
 * has no type for raw bytes.
 */
#include "library_history_encoder.h"

#include <openssl/evp.h>

#include <boost/json.hpp>

#include "store/iso_date.h"

namespace quillbin::bench {

namespace {

std::string base64(const Bytes& bytes) {
    // Four characters for every three bytes begun, plus the NUL that EVP_EncodeBlock appends: 4
    // bytes need 8 characters, so 9 are allocated. The returned length leaves the NUL out, and the
    // resize drops it.
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

std::string encodeHistoryWithLibraries(const std::vector<ClipItem>& items) {
    boost::json::array history;
    history.reserve(items.size());
    for (const auto& item : items) {
        boost::json::object entry;  // keeps the keys in insertion order
        // Ten is the most keys an entry can have. Absent optional fields are left out rather than
        // written as null, while filePaths is written even when empty.
        entry.reserve(10);
        entry.emplace("id", item.id.toString());
        entry.emplace("kind", toString(item.kind));
        entry.emplace("text", item.text);
        if (item.rtf) entry.emplace("rtf", base64(*item.rtf));
        if (item.imageFile) entry.emplace("imageFile", *item.imageFile);
        if (item.imageHash) entry.emplace("imageHash", *item.imageHash);
        boost::json::array paths;
        for (const auto& path : item.filePaths) paths.emplace_back(path);
        entry.emplace("filePaths", std::move(paths));
        entry.emplace("date", iso_date::format(item.date));
        entry.emplace("pinned", item.pinned);
        if (item.sourceApp) entry.emplace("sourceApp", *item.sourceApp);
        history.emplace_back(std::move(entry));
    }
    return boost::json::serialize(history);
}

}  // namespace quillbin::bench
