/*
 * Finds a path relative to the running executable's folder and caches it in a mutex-guarded static
 * map, so returned pointers outlast the call.
 */
#include "build_paths.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace quillbin::e2e {

const char* fromTestDir(const char* relative) {
    static std::mutex mutex;
    static std::map<std::string, std::string> resolved;  // its strings never move
    std::lock_guard lock(mutex);
    // Only a new key sets added, so each path is resolved once.
    auto [it, added] = resolved.try_emplace(relative);
    if (added) {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path self = fs::read_symlink("/proc/self/exe", error);
        it->second = fs::weakly_canonical(self.parent_path() / relative, error).string();
    }
    return it->second.c_str();
}

}  // namespace quillbin::e2e
