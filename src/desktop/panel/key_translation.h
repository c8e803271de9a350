#pragma once

#include <QKeyEvent>

#include <cstdint>

namespace quillbin::desktop {

// A key press in the terms the panel controller decides in: an Apple virtual
// key code and its Command (0x100000) and Shift (0x20000) flags. Ctrl or Super
// count as Command. Keys the controller never looks at get kUnmappedKey.
struct PanelKey {
    std::uint16_t keyCode;
    std::uint64_t modifierFlags;
};

inline constexpr std::uint16_t kUnmappedKey = 0xFFFF;

PanelKey translateKey(const QKeyEvent& event);

}  // namespace quillbin::desktop
