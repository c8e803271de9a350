#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbin {

struct RunningApplication {
    std::string name;        // localized display name; may be empty
    std::string identifier;  // desktop app id or window class; may be empty
    std::int64_t pid = 0;    // 0 when unknown
};

// The running session: which application is in front, and opening locations.
class Workspace {
public:
    Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    virtual ~Workspace() = default;

    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Opens a folder or URL with the user's default handler; false when refused.
    virtual bool open(std::string_view location) = 0;
};

}  // namespace quillbin
