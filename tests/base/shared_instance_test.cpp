#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "finder_paste/finder_image_paster.h"
#include "hotkeys/hot_key_manager.h"
#include "permissions/permission_monitor.h"
#include "store/clipboard_store.h"

namespace quillbin {
namespace {

// Release builds define NDEBUG too: the check must still stop the program, with
// the type's name, rather than hand out a reference to nothing.
TEST(SharedInstanceDeathTest, ReachingOneBeforeItIsRegisteredStopsWithItsName) {
    const struct {
        const char* type;
        std::function<void()> reach;
    } cases[] = {
        {"ClipboardStore", [] { ClipboardStore::shared(); }},
        {"HotKeyManager", [] { HotKeyManager::shared(); }},
        {"PermissionMonitor", [] { PermissionMonitor::shared(); }},
        {"FinderImagePaster", [] { FinderImagePaster::shared(); }},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        EXPECT_DEATH(c.reach(), std::string("quillbin: ") + c.type + "::shared\\(\\) used before setShared\\(\\)")
            << c.type;
    }
}

}  // namespace
}  // namespace quillbin
