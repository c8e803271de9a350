#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/linux/clipboard/clipboard_contents.h"

namespace quillbin::linux_desktop::clipboard {

// The names one copy is offered under, as they arrive (a Wayland offer's
// events, an X11 owner's TARGETS). Every name the reading looks for is kept,
// wherever it comes in the offer; of the others (kept only to be listed), the
// first kMaxOtherNames. The selection protocol's own targets, names longer
// than any real one, empty names and repeats are not kept either. So an owner offering endless names costs a
// bounded amount, and a text offered after thousands of made-up names is
// still read.
class OfferedTypes {
public:
    static constexpr std::size_t kMaxNameBytes = 255;

    void add(std::string_view name);
    const std::vector<std::string>& kept() const { return kept_; }
    std::size_t offered() const { return offered_; }
    // The names not kept (repeats and the protocol's own targets included).
    std::size_t skipped() const { return offered_ - kept_.size(); }
    // The names not looked at: past the cap on other names, or too long.
    // (Repeats and the protocol's own targets are not counted.)
    std::size_t leftOut() const { return leftOut_; }

private:
    std::vector<std::string> kept_;
    std::size_t others_ = 0;
    std::size_t leftOut_ = 0;
    std::size_t offered_ = 0;
};

// The forms a copy is read in.
enum class Form { hint, files, text, rtf, html, image };

// One form to read: the offered names it may come under, best first (the
// next is asked for when one yields nothing usable), and its size limit.
struct FormRead {
    Form form;
    std::vector<std::string> names;
    std::size_t limit = 0;
};

// What of an offer is read, and in what order.
struct ReadPlan {
    std::vector<std::string> types;  // what the copy is reported as, in the offer's order
    // A concealed or transient marker is offered: nothing is read.
    bool concealed = false;
    // The password manager's hint, when offered: read first and alone; the
    // rest only if it does not say "secret".
    std::optional<FormRead> hint;
    // The file list, one text (UTF-8 names first), RTF, HTML and one picture
    // (PNG, then TIFF, then BMP).
    std::vector<FormRead> forms;
};

// `offered`: the names an OfferedTypes kept.
ReadPlan planRead(const std::vector<std::string>& offered);

// Whether a password hint's answer marks the copy secret.
bool hintSaysSecret(const Bytes& hint);

// Gathers the answers of one read into the copy's contents.
class ContentsBuilder {
public:
    explicit ContentsBuilder(const ReadPlan& plan);

    // The hint's answer; true when it says "secret": the copy is then
    // concealed and nothing more of it is to be read.
    bool takeHint(const Bytes& hint);
    // An answer for `form` under `name` (`answeredAs`: the type an X11 owner
    // answered TEXT in). False when it holds nothing usable (an empty answer,
    // a file list naming no file), so that the form's next name is worth
    // asking for.
    bool take(Form form, std::string_view name, Bytes bytes, std::string_view answeredAs = {});

    // Marks the copy secret, as a "secret" hint does (a hint that cannot be
    // read is taken at its worst).
    void conceal();
    bool concealed() const { return contents_.concealed; }
    ClipboardContents finish() { return std::move(contents_); }

private:
    ClipboardContents contents_;
};

}  // namespace quillbin::linux_desktop::clipboard
