/*
 * Holds the settings in memory as a JSON object, loaded once by the constructor, and writes the
 * whole object back on each set. value() looks only at memory, so changes made to the file by
 * others go unseen and are replaced by the next save. If loading fails, the object starts empty
 * and save() must first move the old file away.
 */
#include "platform/linux/json_file_defaults.h"

#include <sys/stat.h>

#include <boost/json.hpp>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "files/files.h"


namespace quillbin::linux_desktop {
namespace fs = std::filesystem;
namespace json = boost::json;

struct JsonFileDefaults::State {
    json::object values;  // values of types this program never writes are kept as they are
    bool unreadable = false;
};

namespace {

// Reads the file's object; nothing when it exists but cannot be used.
std::optional<json::object> load(const fs::path& file) {
    std::error_code ec;
    // A missing file gives an empty object, not a failure. An existing empty file does fail,
    // because empty text is not valid JSON.
    if (!fs::exists(file, ec) && !ec) return json::object{};
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    json::error_code parseError;
    json::value value = json::parse(text.str(), parseError);
    if (parseError || !value.is_object()) return std::nullopt;
    return std::move(value.as_object());
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The stamp takes 16 characters for a four-digit year, plus the terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace

JsonFileDefaults::JsonFileDefaults(fs::path file) : file_(std::move(file)), state_(std::make_unique<State>()) {
    if (auto values = load(file_)) {
        state_->values = std::move(*values);
    } else {
        state_->unreadable = true;
    }
}

JsonFileDefaults::~JsonFileDefaults() = default;

DefaultsValue JsonFileDefaults::value(std::string_view key) const {
    const json::value* found = state_->values.if_contains(key);
    if (!found) return {};
    // Fractions and integers beyond the signed 64-bit range fall through to OtherValue.
    if (found->is_int64()) return found->as_int64();
    if (found->is_bool()) return found->as_bool();
    if (found->is_string()) return std::string(found->as_string());
    return OtherValue{};
}

void JsonFileDefaults::setInteger(std::string_view key, std::int64_t value) {
    state_->values[key] = value;
    save();
}

void JsonFileDefaults::setBool(std::string_view key, bool value) {
    state_->values[key] = value;
    save();
}

void JsonFileDefaults::setString(std::string_view key, std::string value) {
    state_->values[key] = json::string(value);
    save();
}

void JsonFileDefaults::save() {
    std::error_code ec;
    const fs::path dir = file_.parent_path();
    // True only when the folder was just created, so the permissions of an existing one are left
    // alone.
    if (fs::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
    if (state_->unreadable) {
        // Keep what could not be read for the user; never write over it.
        fs::path aside = file_;
        aside += ".unreadable-" + utcStamp();
        fs::rename(file_, aside, ec);
        // If the rename failed because the file has gone, there is nothing to protect and writing
        // goes on. If it is still there, or that cannot be told, the new value stays in memory and
        // the next set tries again.
        if (ec) {
            std::error_code existsError;
            if (fs::exists(file_, existsError) || existsError) return;
        }
        state_->unreadable = false;
    }
    files::writeAtomically(file_, json::serialize(state_->values));
}

}  // namespace quillbin::linux_desktop
