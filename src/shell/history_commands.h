#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "panel/history_filter.h"
#include "shell/history_rows.h"
#include "panel/panel_controller.h"
#include "platform/bytes.h"
#include "store/clipboard_store.h"

namespace quillbin {

// What scripts and launchers may do with the history (the program's D-Bus
// interface is a thin adapter over this): list and search it as the panel
// does, read an entry in one form, put it on the clipboard or paste it, pin,
// unpin, delete, clear, and add a copy. Every argument comes from another
// program and is checked; a refusal says why and changes nothing.
class HistoryCommands {
public:
    // Why a command was refused; the adapter names each as an error of its own.
    enum class Refusal { unknownEntry, badForm, formMissing, badType, tooLarge, nothingToKeep, failed };
    struct Error {
        Refusal refusal;
        std::string message;  // for the user, in English
    };
    template <typename T>
    using Result = std::variant<T, Error>;
    struct Done {};

    using Row = HistoryRow;
    struct Page {
        std::uint32_t total = 0;  // entries the search finds, before offset and limit
        std::vector<std::shared_ptr<const Row>> rows;
    };

    // The forms an entry can be read in.
    enum class Form { text, html, rtf, png, files };
    static std::optional<Form> formNamed(std::string_view name);

    // The most bytes an added copy may have; more is refused whole.
    static constexpr std::size_t kMaxAddBytes = std::size_t{64} << 20;
    // How long after the command a paste types the paste chord: a launcher
    // that just closed has to give the keyboard focus back first.
    static constexpr Seconds kPasteDelay{0.2};

    struct Services {
        ClipboardStore& store;
        // Puts an entry on the clipboard and types the paste chord (the panel's paste).
        PasteFunction paste;
        std::string locale;  // ICU locale id the search folds case in
        // text/uri-list ↔ absolute paths, by the platform's rules.
        std::function<std::vector<std::string>(std::string_view uriList)> pathsFromUriList;
        std::function<std::string(const std::vector<std::string>& paths)> uriListFromPaths;
    };

    explicit HistoryCommands(Services services);
    HistoryCommands(const HistoryCommands&) = delete;
    HistoryCommands& operator=(const HistoryCommands&) = delete;

    // The longest search text taken (the panel's field holds far less).
    static constexpr std::size_t kMaxSearchBytes = 4096;

    // Entries the panel would show for `search`, from `offset`, at most `limit`.
    Result<Page> list(std::uint32_t offset, std::uint32_t limit, std::string_view search);
    // The entry's data in `form` (a name from formNamed).
    Result<Bytes> read(std::string_view id, std::string_view form) const;
    // Puts the entry on the clipboard (and at the top of the history).
    Result<Done> copy(std::string_view id);
    // Puts it on the clipboard and pastes it into the focused window, as the
    // panel does; `plainText` leaves out the formatting.
    Result<Done> paste(std::string_view id, bool plainText);
    Result<Done> setPinned(std::string_view id, bool pinned);
    Result<Done> remove(std::string_view id);
    // Deletes every entry that is not pinned.
    void clear();
    // Records `data` offered as `mimeType` as a copy; `done` is told the
    // entry's id: at once, or for a picture once it is checked (never when the
    // program quits first).
    using Added = std::function<void(Result<std::string>)>;
    void add(std::string_view mimeType, Bytes data, Added done);

private:
    Result<const ClipItem*> find(std::string_view id) const;

    Services services_;
    HistoryFilter filter_;
    HistoryRows rows_;
};

}  // namespace quillbin
