#pragma once

// The program's single instances (ClipboardStore::shared() and the like) are
// registered at launch. Reaching one before that is a wiring fault: it is
// reported and the program stops, in every build (an assert would vanish under
// NDEBUG and leave a null reference behind).
namespace quillbin {

[[noreturn]] void sharedInstanceMissing(const char* typeName);

template <typename T>
T& requireShared(T* instance, const char* typeName) {
    if (!instance) sharedInstanceMissing(typeName);
    return *instance;
}

}  // namespace quillbin
