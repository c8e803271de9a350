#pragma once

// Where the running program answers on the session bus (documented in
// data/dbus/io.github.quillbin.Quillbin.xml). Plain constants: the command-line
// client, which loads no toolkit, shares them.
namespace quillbin::bus_names {

inline constexpr const char* kService = "io.github.quillbin.Quillbin";
inline constexpr const char* kPath = "/io/github/quillbin/Quillbin";
inline constexpr const char* kPanelInterface = "io.github.quillbin.Quillbin.Panel";
inline constexpr const char* kHistoryInterface = "io.github.quillbin.Quillbin.History";
// Refusals are named kErrorPrefix + a reason ("UnknownEntry", …).
inline constexpr const char* kErrorPrefix = "io.github.quillbin.Quillbin.Error.";

}  // namespace quillbin::bus_names
