/*
 * Composes the Korean title and body of the fallback notice, varying the title and the body's
 * first sentence by whether a new login is needed.
 */
#include "platform/gnome/gnome_services.h"

namespace quillbin::gnome {

FallbackTexts fallbackTexts(bool reloginNeeded) {
    FallbackTexts texts;
    texts.title = reloginNeeded ? "로그아웃했다가 다시 로그인하면 설정이 끝나요" : "GNOME 확장이 꺼져 있어요";
    // The std::string makes the + a concatenation; the adjacent literals after it are already one.
    texts.body = std::string(reloginNeeded ? "Quillbin의 GNOME 확장은 다음 로그인부터 동작해요. "
                                           : "Quillbin의 GNOME 확장이 동작하지 않아요. ") +
                 "그동안 복사한 내용은 기록하지만 고른 항목을 바로 붙여넣지는 못하니 Ctrl+V로 붙여넣어 주세요. "
                 "단축키로 패널을 열려면 설정 › 키보드 › 사용자 지정 단축키에 "
                 "\"quillbin --toggle-panel\" 명령을 추가해 주세요.";
    return texts;
}

}  // namespace quillbin::gnome
