/*
 * Checks what happens to callbacks when the object behind them goes away or changes in the middle
 * of a call. A guarded callback does nothing once its Lifetime is destroyed, and an ObserverList
 * can be altered or destroyed by the observers it is calling. Unique pointers hold the owners so
 * that a test can end their lives at a chosen point.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "base/observer_list.h"

namespace quillbin {
namespace {

TEST(Lifetime, AGuardedCallbackRunsWhileItsOwnerLivesAndDoesNothingAfter) {
    auto owner = std::make_unique<Lifetime>();
    int runs = 0;
    std::function<void(int)> add = owner->guard([&runs](int n) { runs += n; });
    std::function<std::string()> name = owner->guard([] { return std::string("menu"); });
    add(2);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(name(), "menu");
    owner.reset();
    add(5);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(name(), "");  // a default value once the owner is gone
}

// Who was told, in order; each case changes the list from inside a callback.
TEST(ObserverList, ChangesMadeWhileNotifyingTakeEffectAtOnceForRemovalsAndNextTimeForAdditions) {
    std::vector<std::string> told;
    auto list = std::make_unique<ObserverList>();
    // Declared before the observers are added because the first callback captures second and late
    // by reference and uses them when it runs, after the assignments below.
    Cancellable first, second, third, late;
    first = list->add([&] {
        told.push_back("first");
        second.cancel();
        late = list->add([&] { told.push_back("late"); });
    });
    second = list->add([&] { told.push_back("second"); });
    third = list->add([&] { told.push_back("third"); });

    list->notify();
    EXPECT_EQ(told, (std::vector<std::string>{"first", "third"}));
    told.clear();
    // Without this the first callback would run again and add another late observer.
    first.cancel();
    list->notify();
    EXPECT_EQ(told, (std::vector<std::string>{"third", "late"}));
}

TEST(ObserverList, ACallbackMayDestroyTheListAndHandlesMayOutliveIt) {
    auto list = std::make_unique<ObserverList>();
    int laterRuns = 0;
    Cancellable destroyer = list->add([&] { list.reset(); });
    Cancellable later = list->add([&] { ++laterRuns; });
    list->notify();
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(laterRuns, 0);
    later.cancel();  // after the list: nothing to undo, no crash
    destroyer.cancel();
}

}  // namespace
}  // namespace quillbin
