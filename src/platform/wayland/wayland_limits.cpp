/*
 * Turns two facts about the desktop, whether copies can be recorded and whether a paste can be
 * typed, into Korean text for the user, with a further text for a lost connection. In both
 * functions the alert's text is built from the body shown in the notification, a blank line and a
 * closing line of advice, so a change to a body shows in both places.
 */
#include "platform/wayland/wayland_limits.h"

namespace quillbin::wayland {

namespace {

constexpr const char* kWhereItWorks =
    "sway, Hyprland 같은 wlroots 계열 데스크톱이나 X11 세션에서는 모두 동작해요. "
    "GNOME이라면 로그인 화면에서 \"GNOME on Xorg\"를 골라 주세요.";

}  // namespace

std::optional<LimitsExplanation> limitsExplanation(bool capture, bool paste) {
    if (capture && paste) return std::nullopt;
    LimitsExplanation explanation;
    // Both lacks are tested together first, so each later branch can speak of one alone: `capture`
    // false with `paste` true takes the second, `capture` true with `paste` false the last.
    if (!capture && !paste) {
        explanation.title = "클립보드 기록과 자동 붙여넣기가 꺼져 있어요";
        explanation.body =
            "이 데스크톱은 클립보드를 읽는 프로토콜(data-control)도 가상 키보드도 제공하지 않고 "
            "원격 데스크톱 포털의 키보드도 쓸 수 없어서 복사한 내용을 기록할 수도, 바로 붙여넣을 수도 없어요.";
    } else if (!capture) {
        explanation.title = "클립보드 기록이 꺼져 있어요";
        explanation.body =
            "이 데스크톱은 클립보드를 읽는 프로토콜(data-control)을 제공하지 않아서 복사한 내용을 기록할 수 없어요.";
    } else {
        explanation.title = "자동 붙여넣기가 꺼져 있어요";
        explanation.body =
            "이 데스크톱은 가상 키보드를 제공하지 않고 원격 데스크톱 포털의 키보드도 쓸 수 없어서, "
            "고른 항목은 클립보드에 넣어 두기만 해요. Ctrl+V로 붙여넣어 주세요.";
    }
    explanation.informative = explanation.body + "\n\n" + kWhereItWorks;
    return explanation;
}

LimitsExplanation connectionLostExplanation() {
    LimitsExplanation explanation;
    explanation.title = "데스크톱과의 연결이 끊겼어요";
    explanation.body =
        "Wayland 컴포지터와의 연결이 끊겨서 다시 연결하고 있어요. 그동안 복사한 내용은 기록되지 않고, "
        "고른 항목은 자동으로 붙여넣지 못해요.";
    explanation.informative = explanation.body + "\n\n" + "연결되면 이 표시는 저절로 사라져요.";
    return explanation;
}

}  // namespace quillbin::wayland
