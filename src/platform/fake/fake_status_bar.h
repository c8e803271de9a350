#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/status_item.h"

namespace quillbin::fake {

// The status item's state as last set, the attached menu callbacks, and a way
// for the test to open the menu and choose an entry.
struct FakeStatusItemState {
    std::optional<StatusImage> image;
    std::vector<StatusAppearance> appearances;  // every setAppearance, in order
    StatusItem::MenuProvider provider;
    StatusItem::ChoiceHandler onChoice;
    bool destroyed = false;
    // Runs inside each call ("setImage", "setAppearance", "attachMenu").
    std::function<void(const std::string&)> onCall;

    // The user clicks the icon: the menu is built as the platform would build it.
    MenuModel openMenu() const { return provider ? provider() : MenuModel{}; }
    void choose(const MenuChoice& choice) const {
        if (onChoice) onChoice(choice);
    }
};

class FakeStatusItem final : public StatusItem {
public:
    explicit FakeStatusItem(std::shared_ptr<FakeStatusItemState> state) : state_(std::move(state)) {}
    ~FakeStatusItem() override { state_->destroyed = true; }

    void setImage(const StatusImage& image) override {
        state_->image = image;
        if (state_->onCall) state_->onCall("setImage");
    }
    void setAppearance(const StatusAppearance& appearance) override {
        state_->appearances.push_back(appearance);
        if (state_->onCall) state_->onCall("setAppearance");
    }
    Cancellable attachMenu(MenuProvider provider, ChoiceHandler onChoice) override {
        state_->provider = std::move(provider);
        state_->onChoice = std::move(onChoice);
        if (state_->onCall) state_->onCall("attachMenu");
        std::weak_ptr<FakeStatusItemState> weak = state_;
        return Cancellable([weak] {
            if (auto state = weak.lock()) {
                state->provider = nullptr;
                state->onChoice = nullptr;
            }
        });
    }

private:
    std::shared_ptr<FakeStatusItemState> state_;
};

// Hands out items whose state outlives them, so a test can inspect it.
class FakeStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> addStatusItem() override {
        items.push_back(std::make_shared<FakeStatusItemState>());
        items.back()->onCall = onItemCall;
        if (onAdd) onAdd();
        return std::make_unique<FakeStatusItem>(items.back());
    }

    bool itemsShown() override { return shown; }

    std::vector<std::shared_ptr<FakeStatusItemState>> items;
    bool shown = true;
    std::function<void()> onAdd;
    std::function<void(const std::string&)> onItemCall;
};

}  // namespace quillbin::fake
