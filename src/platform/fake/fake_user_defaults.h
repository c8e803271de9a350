/*
 * Keeps settings in an in-memory map; writing a key again replaces its value, and also its type
 * when a different setter is used.
 */
#pragma once

#include <map>
#include <string>

#include "platform/user_defaults.h"

namespace quillbin::fake {

class FakeUserDefaults final : public UserDefaults {
public:
    DefaultsValue value(std::string_view key) const override {
        auto it = values.find(key);
        // A missing key yields a default-constructed value and is not added to the map.
        return it == values.end() ? DefaultsValue{} : it->second;
    }
    void setInteger(std::string_view key, std::int64_t v) override { values[std::string(key)] = v; }
    void setBool(std::string_view key, bool v) override { values[std::string(key)] = v; }
    void setString(std::string_view key, std::string v) override { values[std::string(key)] = std::move(v); }

    // Tests may also store values of any type directly.
    std::map<std::string, DefaultsValue, std::less<>> values;
};

}  // namespace quillbin::fake
