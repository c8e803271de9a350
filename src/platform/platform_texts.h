#pragma once

#include <string>
#include <string_view>
#include <vector>

// The words that name keys, programs and settings of the system the program
// runs on. Each row holds the macOS wording and the Linux wording side by side;
// a build shows its own platform's column (shown()). Texts that are the same on
// every platform stay where they are used.
namespace quillbin::platform_texts {

struct Text {
    std::string_view macOS;
    std::string_view onLinux;
};

#if defined(__APPLE__)
inline constexpr bool kMacOS = true;
#else
inline constexpr bool kMacOS = false;
#endif

constexpr std::string_view shown(const Text& text) { return kMacOS ? text.macOS : text.onLinux; }

// The panel's key hint: Command is Ctrl inside the panel on Linux.
inline constexpr Text kHintLine{
    "↩ 붙여넣기   ⇧↩ 서식 없이   ⌘1–9 바로   ⌘P 고정   ⌘⌫ 삭제   esc 닫기",
    "↩ 붙여넣기   ⇧↩ 서식 없이   Ctrl+1–9 바로   Ctrl+P 고정   Ctrl+Backspace 삭제   esc 닫기"};

// The hotkey presets' titles; Command is the Super key for the global hotkey.
inline constexpr Text kCmdShiftVTitle{"⇧⌘V", "Shift+Super+V"};
inline constexpr Text kOptCmdVTitle{"⌥⌘V", "Alt+Super+V"};
inline constexpr Text kCtrlCmdVTitle{"⌃⌘V", "Ctrl+Super+V"};
inline constexpr Text kCtrlBacktickTitle{"⌃` (바누 방식)", "Ctrl+` (바누 방식)"};

// Status menu entries about the file-manager image paste and the permission.
inline constexpr Text kFileManagerPasteEntry{"Finder에서 ⌘V로 이미지 파일 저장",
                                             "파일 관리자에서 Ctrl+V로 이미지 파일 저장"};
inline constexpr Text kFileManagerPasteEntryNeedsPermission{
    "Finder에서 ⌘V로 이미지 파일 저장 (\u26A0\uFE0F 권한 필요)",
    "파일 관리자에서 Ctrl+V로 이미지 파일 저장 (\u26A0\uFE0F 권한 필요)"};
inline constexpr Text kGrantAccessibilityEntry{
    "\u26A0\uFE0F 손쉬운 사용 권한 허용… (자동 붙여넣기 · Finder 저장)",
    "\u26A0\uFE0F 손쉬운 사용 권한 허용… (자동 붙여넣기 · 파일 관리자 저장)"};

// The alert after a paste without the permission. On X11 "the permission" is
// the X server's XTEST extension, which no settings page can switch on.
inline constexpr Text kPastePermissionInformative{
    "⌘V로 붙여넣을 수 있어요.\n\n"
    "선택하자마자 바로 붙여넣기까지 하려면 시스템 설정 › 개인정보 보호 및 보안 › 손쉬운 사용에서 "
    "Quillbin를 켜 주세요.",
    "Ctrl+V로 붙여넣을 수 있어요.\n\n"
    "선택하자마자 바로 붙여넣기까지 하려면 X 서버의 XTEST 확장이 필요해요. "
    "지금 X 서버는 XTEST를 제공하지 않아요."};

// The report of a lost permission: notification body and alert text.
inline constexpr Text kPermissionLostNotificationBody{
    "자동 붙여넣기와 Finder ⌘V 이미지 저장이 멈췄어요. 눌러서 손쉬운 사용 설정을 열고 Quillbin를 다시 켜 주세요.",
    "자동 붙여넣기와 파일 관리자 Ctrl+V 이미지 저장이 멈췄어요. X 서버의 XTEST 확장을 더 이상 쓸 수 없어요."};
inline constexpr Text kPermissionLostAlertInformative{
    "자동 붙여넣기와 Finder ⌘V 이미지 저장이 멈췄어요.\n"
    "시스템 설정 › 개인정보 보호 및 보안 › 손쉬운 사용에서 Quillbin를 다시 켜 주세요.",
    "자동 붙여넣기와 파일 관리자 Ctrl+V 이미지 저장이 멈췄어요.\n"
    "X 서버의 XTEST 확장을 더 이상 쓸 수 없어요."};

// The help shown when the file manager refuses to say which folder it shows.
inline constexpr Text kAutomationMessage{"Finder 제어 권한이 필요해요", "파일 관리자 제어 권한이 필요해요"};
inline constexpr Text kAutomationInformative{
    "지금 열린 폴더에 이미지를 저장하려면 시스템 설정 › 개인정보 보호 및 보안 › 자동화에서 "
    "Quillbin 아래의 'Finder'를 켜 주세요.",
    "지금 열린 폴더에 이미지를 저장하려면 파일 관리자가 Quillbin에게 열린 폴더를 알려 주어야 해요. "
    "파일 관리자의 설정을 확인해 주세요."};

// The alerts' buttons: one that opens the system's permission settings, then
// one that closes the alert. Linux has no such settings page, so there the
// alerts have the closing button alone, which then reads "OK" rather than "Later".
inline constexpr Text kOpenSettingsButton{"설정 열기", ""};
inline constexpr Text kDismissButton{"나중에", "확인"};

// True where the alerts offer to open the settings: only then does their
// first button open them.
constexpr bool offersSettings() { return !shown(kOpenSettingsButton).empty(); }
inline std::vector<std::string> settingsAlertButtons() {
    if (!offersSettings()) return {std::string(shown(kDismissButton))};
    return {std::string(shown(kOpenSettingsButton)), std::string(shown(kDismissButton))};
}

// Log lines about the file-manager image paste.
inline constexpr Text kLogFileManagerPasteActive{"Finder image paste is active",
                                                 "file manager image paste is active"};
inline constexpr Text kLogFileManagerPasteStopped{
    "Finder image paste stopped: Accessibility permission was removed",
    "file manager image paste stopped: the X server's XTEST extension is no longer available"};
inline constexpr Text kLogFileManagerPasteCaught{"⌘V in Finder with image on clipboard → saving file",
                                                 "Ctrl+V in file manager with image on clipboard → saving file"};
inline constexpr Text kLogFolderLookupFailed{"Finder folder lookup failed: ", "file manager folder lookup failed: "};

}  // namespace quillbin::platform_texts
