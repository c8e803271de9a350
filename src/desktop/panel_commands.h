#pragma once

#include <QDBusVirtualObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillbin::desktop {

// `quillbin --toggle-panel` and `--show-panel`: a command line a compositor's
// own key binding can run where no global hotkey can be grabbed (Wayland). The
// running instance answers on the session bus under a name of its own; callers
// from another user are refused.
namespace panel_commands {

inline constexpr const char* kService = "io.github.quillbin.Quillbin";
inline constexpr const char* kPath = "/io/github/quillbin/Quillbin";
inline constexpr const char* kInterface = "io.github.quillbin.Quillbin.Panel";
inline constexpr const char* kToggleMember = "TogglePanel";
inline constexpr const char* kShowMember = "ShowPanel";

enum class Command { toggle, show };

// The command named by the program's arguments, if any.
std::optional<Command> fromArguments(int argc, char** argv);

// Sends the command to the running instance and waits for its answer; an error
// text for the user when there is none or it refused. Needs no Qt application.
std::optional<std::string> send(Command command);

// The running instance's side: owns the bus name while it lives.
class Receiver final : public QDBusVirtualObject {
public:
    Receiver(std::function<void()> toggle, std::function<void()> show);
    ~Receiver() override;

    // False when the bus is unreachable or another instance owns the name.
    bool registered() const { return registered_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    std::function<void()> toggle_;
    std::function<void()> show_;
    bool registered_ = false;
};

}  // namespace panel_commands
}  // namespace quillbin::desktop
