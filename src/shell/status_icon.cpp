#include "shell/status_icon.h"

namespace quillbin {

StatusImage statusImage() { return {"list.clipboard", "Quillbin", true}; }

StatusAppearance statusAppearance(bool trusted, const std::optional<std::string>& whatStopped) {
    if (trusted) return {std::nullopt, "Quillbin — 클립보드 기록"};
    // U+FE0E asks for the text form of the sign, so it takes the orange colour
    // instead of showing as a coloured emoji.
    StatusMark mark{"\u26A0\uFE0E", MarkColor::systemOrange, 13, true, 1};
    if (whatStopped) return {mark, "Quillbin — " + *whatStopped};
    return {mark, "Quillbin — 손쉬운 사용 권한이 꺼져 있어요. 눌러서 메뉴에서 허용하세요."};
}

}  // namespace quillbin
