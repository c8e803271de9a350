#pragma once

#include <optional>
#include <string>

namespace quillbin {

// How the system would start this program at login.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// Starting this program when the user logs in. Main thread only.
class LoginItem {
public:
    LoginItem() = default;
    LoginItem(const LoginItem&) = delete;
    LoginItem& operator=(const LoginItem&) = delete;
    virtual ~LoginItem() = default;

    virtual LoginItemStatus status() = 0;
    // Nothing on success, else a text for the user saying what went wrong.
    // (`register` is a C++ keyword.)
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
};

}  // namespace quillbin
