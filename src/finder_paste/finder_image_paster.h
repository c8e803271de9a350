#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "base/lifetime.h"
#include "platform/accessibility.h"
#include "platform/alerts.h"
#include "platform/bytes.h"
#include "platform/file_manager_bridge.h"
#include "platform/key_tap.h"
#include "platform/logger.h"
#include "platform/main_queue.h"
#include "platform/pasteboard.h"
#include "platform/user_defaults.h"
#include "platform/workspace.h"

namespace quillbin {

// The services the paster reaches the system through; owned by the composition root.
struct FinderImagePasterServices {
    MainQueue& queue;
    Pasteboard& pasteboard;
    Workspace& workspace;
    UserDefaults& defaults;
    Accessibility& accessibility;
    KeyTap& keyTap;
    FileManagerBridge& fileManager;
    Alerts& alerts;
    Logger& logger;
};

// Makes the paste chord in the file manager save a clipboard image as a PNG file
// in the folder it shows. While the program is trusted a key tap watches the
// session's key presses; a paste chord with the file manager in front, an image
// (and no file) on the clipboard and no text field focused is swallowed and the
// image saved instead. Every other key press passes unchanged. Main thread only.
//
// The key press is answered from the cheap tests alone (the event, the setting,
// the application in front, the clipboard's types): the focused element is
// asked for only once the press is held back, and a press that turns out to be
// for a text field is given back to the file manager.
class FinderImagePaster {
public:
    // The user's switch: a Boolean, on when absent or of another type.
    static constexpr std::string_view kEnabledKey = "finderImagePaste";

    explicit FinderImagePaster(FinderImagePasterServices services);
    // Removes the tap if one is installed.
    ~FinderImagePaster();
    FinderImagePaster(const FinderImagePaster&) = delete;
    FinderImagePaster& operator=(const FinderImagePaster&) = delete;

    // The process's paster, installed by the composition root (tests install their own).
    static FinderImagePaster& shared();
    static void setShared(FinderImagePaster* paster);

    // Read from the settings on every call, never cached.
    bool isEnabled() const;
    // True while the key tap is installed.
    bool isActive() const { return tapInstalled_; }
    // Follows the trust state: installs the tap when trusted, removes it when not.
    void sync(bool trusted);

    // The tap's filter: decides one key event.
    KeyVerdict handle(const KeyEvent& event);

private:
    bool installTap();
    void stop();
    bool clipboardHasImageOnly();
    bool clipboardHasText();
    // After a caught press: asks for the focused element and then saves, or
    // gives the press back.
    void decide(const RunningApplication& fileManager);
    void decided(const RunningApplication& fileManager, const std::optional<std::string>& role);

    // The save, queued by handle() for the file manager that got the chord.
    void saveClipboardImage(const RunningApplication& fileManager);
    std::optional<Bytes> clipboardPNG();
    InsertionFolder finderInsertionFolder(const RunningApplication& fileManager);
    void showAutomationHelp();
    // The file manager's own paste copies the picture (see FileManagerBridge).
    void offerToFileManager(const Bytes& png);
    void restoreClipboard();

    // One clipboard format as it was before the file offer replaced it.
    struct SavedFormat {
        std::string type;
        std::optional<std::string> text;  // for the plain-text type
        Bytes bytes;
    };

    FinderImagePasterServices services_;
    bool tapInstalled_ = false;
    // The Automation help is shown at most once in the paster's (the process's) life.
    bool shownAutomationHelp_ = false;
    // Caught presses waiting for the focused element's role, by number: their deadlines.
    int decisionSerial_ = 0;
    std::map<int, Cancellable> decisionDeadlines_;
    // What goes back on the clipboard once the file manager took the offer.
    std::optional<std::vector<SavedFormat>> clipboardToRestore_;
    std::int64_t offerChangeCount_ = 0;  // the clipboard's count with the offer on it
    Cancellable offerOpened_;
    Cancellable offerDeadline_;
    // The last offered file's stem and number: pastes within one second get
    // "stem 2", "stem 3", ... as a save into a folder would, so the copy never
    // meets the one before it in the file manager's folder.
    std::string lastOfferStem_;
    unsigned lastOfferNumber_ = 0;
    // Queued work holds this weakly, so a paster that is gone is never called.
    Lifetime lifetime_;
};

}  // namespace quillbin
