#pragma once

#include <filesystem>
#include <memory>

#include "platform/user_defaults.h"

namespace quillbin::linux_desktop {

// The user's settings as one JSON object in a file (normally
// $XDG_CONFIG_HOME/Quillbin/defaults.json), rewritten atomically on every set.
// A file that cannot be read or decoded reads as empty, and is renamed aside
// (defaults.json.unreadable-<UTC time>) before anything is written over it.
class JsonFileDefaults final : public UserDefaults {
public:
    explicit JsonFileDefaults(std::filesystem::path file);
    ~JsonFileDefaults() override;

    DefaultsValue value(std::string_view key) const override;
    void setInteger(std::string_view key, std::int64_t value) override;
    void setBool(std::string_view key, bool value) override;
    void setString(std::string_view key, std::string value) override;

private:
    struct State;
    void save();

    std::filesystem::path file_;
    std::unique_ptr<State> state_;
};

}  // namespace quillbin::linux_desktop
