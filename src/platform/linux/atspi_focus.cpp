#include "platform/linux/atspi_focus.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quillbin::linux_desktop::atspi_focus {

namespace {

using Clock = std::chrono::steady_clock;

// Beyond this many elements a tree is not worth walking while keys wait.
constexpr int kMaxVisited = 5000;
constexpr gint kDefaultCallMs = 800;
constexpr gint kDefaultStartupMs = 15'000;

struct Unref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
using Element = std::unique_ptr<AtspiAccessible, Unref>;
using States = std::unique_ptr<AtspiStateSet, Unref>;

// Every AT-SPI call gets what is left of the budget as its D-Bus timeout.
class Budget {
public:
    explicit Budget(std::chrono::duration<double> timeout)
        : deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout)) {}
    // Back to libatspi's own timeouts for anyone else.
    ~Budget() { atspi_set_timeout(kDefaultCallMs, kDefaultStartupMs); }
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    // False once the time is up; otherwise arms the next call's timeout.
    bool arm() {
        if (++visited_ > kMaxVisited) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) return false;
        const gint ms = gint(std::min<std::int64_t>(left.count(), 60'000));
        atspi_set_timeout(ms, ms);
        return true;
    }

private:
    Clock::time_point deadline_;
    int visited_ = 0;
};

// Asked once per run: after a failed start libatspi answers "already started"
// but aborts the process at its first call, so a failure is never retried.
bool ensureInit() {
    static const bool connected = atspi_init() == 0;
    return connected;
}

template <typename Result>
Result dropError(GError* error, Result result) {
    if (error) g_error_free(error);
    return result;
}

Element child(AtspiAccessible* parent, gint index, Budget& budget) {
    if (!budget.arm()) return nullptr;
    GError* error = nullptr;
    Element result(atspi_accessible_get_child_at_index(parent, index, &error));
    return dropError(error, std::move(result));
}

gint childCount(AtspiAccessible* element, Budget& budget) {
    if (!budget.arm()) return 0;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(element, &error);
    return dropError(error, count < 0 ? 0 : count);
}

States states(AtspiAccessible* element, Budget& budget) {
    if (!budget.arm()) return nullptr;
    return States(atspi_accessible_get_state_set(element));
}

Element applicationWithPid(std::int64_t pid, Budget& budget) {
    Element desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    const gint count = childCount(desktop.get(), budget);
    for (gint i = 0; i < count; ++i) {
        Element app = child(desktop.get(), i, budget);
        if (!app) continue;
        if (!budget.arm()) return nullptr;
        GError* error = nullptr;
        const guint appPid = atspi_accessible_get_process_id(app.get(), &error);
        if (dropError(error, appPid) == pid) return app;
    }
    return nullptr;
}

// Depth first through what is on screen; elements that manage their descendants
// (long lists) answer for themselves and are not entered.
Element findFocused(Element element, Budget& budget) {
    std::vector<Element> stack;
    stack.push_back(std::move(element));
    while (!stack.empty()) {
        Element current = std::move(stack.back());
        stack.pop_back();
        States set = states(current.get(), budget);
        if (!set) return nullptr;
        if (atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED)) return current;
        if (!atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING) ||
            atspi_state_set_contains(set.get(), ATSPI_STATE_MANAGES_DESCENDANTS)) {
            continue;
        }
        const gint count = childCount(current.get(), budget);
        for (gint i = count - 1; i >= 0; --i) {
            if (Element next = child(current.get(), i, budget)) stack.push_back(std::move(next));
        }
    }
    return nullptr;
}

}  // namespace

bool prepare() { return ensureInit(); }

std::optional<std::string> focusedRole(std::int64_t pid, std::chrono::duration<double> timeout) {
    if (pid <= 0 || !ensureInit()) return std::nullopt;
    Budget budget(timeout);
    Element app = applicationWithPid(pid, budget);
    if (!app) return std::nullopt;
    // The focus moves all the time: ask the application, never a cached answer.
    atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
    atspi_accessible_clear_cache(app.get());

    // Windows first: the active one holds the focus; without one, look in all.
    std::vector<Element> windows;
    std::vector<Element> active;
    const gint count = childCount(app.get(), budget);
    for (gint i = 0; i < count; ++i) {
        Element window = child(app.get(), i, budget);
        if (!window) continue;
        States set = states(window.get(), budget);
        if (set && atspi_state_set_contains(set.get(), ATSPI_STATE_ACTIVE)) {
            active.push_back(std::move(window));
        } else {
            windows.push_back(std::move(window));
        }
    }
    for (auto* group : {&active, &windows}) {
        if (group == &windows && !active.empty()) break;
        for (auto& window : *group) {
            Element focused = findFocused(std::move(window), budget);
            if (!focused) continue;
            if (!budget.arm()) return std::nullopt;
            GError* error = nullptr;
            const AtspiRole role = atspi_accessible_get_role(focused.get(), &error);
            if (error) return dropError(error, std::optional<std::string>{});
            return roleName(int(role));
        }
    }
    return std::nullopt;
}

std::string roleName(int atspiRole) {
    switch (AtspiRole(atspiRole)) {
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
            return "AXTextField";
        case ATSPI_ROLE_TEXT:
            return "AXTextArea";
        case ATSPI_ROLE_COMBO_BOX:
            return "AXComboBox";
        default:
            break;
    }
    std::unique_ptr<gchar, decltype(&g_free)> name(atspi_role_get_name(AtspiRole(atspiRole)), g_free);
    return name ? std::string(name.get()) : std::string("unknown");
}

}  // namespace quillbin::linux_desktop::atspi_focus
