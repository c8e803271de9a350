#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillbin {

// A stored value of a type the program never writes (array, object, float...).
struct OtherValue {
    bool operator==(const OtherValue&) const = default;
};

// What a key holds: nothing, an integer, a Boolean, a string, or something else.
using DefaultsValue = std::variant<std::monostate, std::int64_t, bool, std::string, OtherValue>;

// The user's settings, keyed by name. Reads never fail: an unreadable store
// reads as empty.
class UserDefaults {
public:
    UserDefaults() = default;
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;
    virtual ~UserDefaults() = default;

    virtual DefaultsValue value(std::string_view key) const = 0;
    virtual void setInteger(std::string_view key, std::int64_t value) = 0;
    virtual void setBool(std::string_view key, bool value) = 0;
    virtual void setString(std::string_view key, std::string value) = 0;

    // Typed reads: the value when the key holds that type, otherwise nothing.
    std::optional<std::int64_t> integer(std::string_view key) const {
        auto v = value(key);
        if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
        return std::nullopt;
    }
    std::optional<bool> boolean(std::string_view key) const {
        auto v = value(key);
        if (auto* b = std::get_if<bool>(&v)) return *b;
        return std::nullopt;
    }
    std::optional<std::string> string(std::string_view key) const {
        auto v = value(key);
        if (auto* s = std::get_if<std::string>(&v)) return std::move(*s);
        return std::nullopt;
    }
};

}  // namespace quillbin
