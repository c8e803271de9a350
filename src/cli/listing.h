#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"

namespace quillbin::cli {

// One entry as the program lists it; the text lives in the answer it was read
// from (see Listing).
struct Entry {
    std::string_view id;
    std::string_view kind;
    std::string_view preview;
    bool pinned = false;
    std::string_view date;
    std::string_view application;
};

// `quillbin list` output: plain ("ID  DATE  KIND  [pinned]  text" lines for a
// person), json (one array of objects) or dmenu ("ID<TAB>text" lines a launcher
// shows and gives back; tabs and line breaks in the text become spaces).
// writeEntries hands the text to `write` in pieces of about 64 KiB.
std::string formatEntries(const std::vector<Entry>& entries, ListFormat format);
void writeEntries(const std::vector<Entry>& entries, ListFormat format,
                  const std::function<void(std::string_view)>& write);

// The id a launcher gave back: the first line of `input` up to a tab, trimmed.
std::string idFromLine(std::string_view input);

}  // namespace quillbin::cli
