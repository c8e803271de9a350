#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillbin::gnome {

// Quillbin's GNOME Shell extension as seen from the program: its D-Bus
// interface (gnome-shell-extension/io.github.quillbin.Quillbin.Shell1.xml) on
// the shell's own bus name. Signals are heard only from the shell's name; the
// extension in turn answers only the owner of Quillbin's bus name, which this
// program takes first. Main thread only.
class ShellExtension final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kUuid = "quillbin@quillbin.github.io";

    struct Selection {
        QString which;  // "clipboard" or "primary"
        std::uint64_t serial = 0;
        QStringList mimeTypes;
        QString origin;  // "own", "app", "shell" or "none"
    };

    // Nothing when the extension does not answer (not installed, not enabled,
    // or the shell has not loaded it yet); `failure` says why.
    static std::unique_ptr<ShellExtension> connect(std::string& failure);
    ~ShellExtension() override;

    // The clipboard as the extension last reported it.
    const Selection& clipboard() const { return clipboard_; }

    std::function<void(const Selection&)> onSelectionChanged;
    std::function<void(std::uint32_t action)> onHotkeyPressed;

    // Asks for one MIME type of the copy `serial` written to `writeFd`, which
    // this call closes on its side; `done(false)` when the extension refused
    // (the copy is gone), after which nothing arrives.
    void read(const QString& which, std::uint64_t serial, const QString& mimeType, int writeFd,
              std::function<void(bool)> done);
    // Offers what is written to `readFd` (closed here) as the selection's
    // content; `done` gets the new copy's serial, or nothing on failure.
    void offer(const QString& which, const QString& mimeType, int readFd,
               std::function<void(std::optional<std::uint64_t>)> done);
    // As offer, but only while the copy `serial` is still the selection's.
    void replace(const QString& which, std::uint64_t serial, const QString& mimeType, int readFd);
    void clear(const QString& which, std::uint64_t serial);
    void typePasteChord();
    // Synchronous (the shell answers within tens of milliseconds): the action
    // number, or nothing when the shell refuses the chord.
    std::optional<std::uint32_t> bindHotkey(const QString& accelerator);
    void unbindHotkey(std::uint32_t action);
    void placeWindow(const QString& title);

private slots:
    void selectionChanged(const QString& which, qulonglong serial, const QStringList& mimeTypes,
                          const QString& origin);
    void hotkeyPressed(uint action);

private:
    ShellExtension() = default;

    Selection clipboard_;
};

}  // namespace quillbin::gnome
