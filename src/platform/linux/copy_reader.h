#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/clipboard/clipboard_contents.h"
#include "platform/linux/clipboard/read_plan.h"
#include "platform/logger.h"

namespace quillbin::linux_desktop {

class PipeReader;
struct ReadResult;

// Reads one copy of another program's, form by form, through pipes on the main
// loop, as the clipboard policy plans it: a password manager's mark alone
// first (a secret's content is never asked for), then every planned form side
// by side, and a form's next name when an answer holds nothing usable. A form
// that is too large, silent or whose pipe fails is left out, and said so in
// the log. How a form is asked for is the session's own (a Wayland offer's
// receive, the GNOME Shell extension's Read); the rest is the same everywhere.
class CopyReader {
public:
    // Asks the copy's owner to write the form `name` into `fd`, the write end
    // of a pipe, which the asker closes (or hands on to be closed).
    using Ask = std::function<void(const std::string& name, int fd)>;
    // Called after each round of asking (the planned forms, a form's next
    // name), for a session whose requests go out together.
    using Asked = std::function<void()>;
    // The copy as read. Called once, from the event loop (never from start()),
    // inside one of the reader's own callbacks: the reader is to be destroyed
    // on a later turn of the loop, not from here.
    using Done = std::function<void(clipboard::ClipboardContents)>;

    // `offered`: the names the copy came under. Names past the policy's caps
    // are logged here.
    CopyReader(const clipboard::OfferedTypes& offered, Logger& logger, Ask ask, Done done, Asked asked = nullptr);
    ~CopyReader();
    CopyReader(const CopyReader&) = delete;
    CopyReader& operator=(const CopyReader&) = delete;

    // Starts asking. Separate from the constructor, so that the reader is
    // where its owner keeps it before any answer can come.
    void start();

    // The copy carries a password manager's mark or a concealed or transient
    // marker, whatever its reading has found so far.
    bool marked() const { return plan_.hint.has_value() || plan_.concealed; }

private:
    const clipboard::FormRead& form(int index) const;
    // Asks for the form `formIndex` of the plan (-1: the password mark) under
    // its `nameIndex`-th name.
    void read(int formIndex, std::size_t nameIndex);
    void sent();
    void readPlannedForms();
    void formRead(int formIndex, std::size_t nameIndex, ReadResult result);
    void finish();

    Logger& logger_;
    Ask ask_;
    Done done_;
    Asked asked_;
    clipboard::ReadPlan plan_;
    clipboard::ContentsBuilder contents_;
    int pending_ = 0;
    std::vector<std::string> dropped_;
    std::vector<std::unique_ptr<PipeReader>> readers_;
    QObject context_;  // ends a report still due when the reader goes
};

}  // namespace quillbin::linux_desktop
