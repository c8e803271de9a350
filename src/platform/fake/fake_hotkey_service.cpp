#include "platform/fake/fake_hotkey_service.h"

#include <algorithm>
#include <map>

namespace quillbin::fake {

struct FakeHotKeyService::State {
    std::vector<Event> events;
    std::vector<Chord> grabbed;
    std::map<std::uint64_t, PressedHandler> handlers;
    std::uint64_t nextHandler = 0;
};

FakeHotKeyService::FakeHotKeyService() : state_(std::make_shared<State>()) {}
FakeHotKeyService::~FakeHotKeyService() = default;

Cancellable FakeHotKeyService::installPressedHandler(PressedHandler handler) {
    const auto id = state_->nextHandler++;
    state_->handlers.emplace(id, std::move(handler));
    state_->events.push_back({Op::installHandler, {}});
    std::weak_ptr<State> weak = state_;
    return Cancellable([weak, id] {
        if (auto state = weak.lock()) {
            state->handlers.erase(id);
            state->events.push_back({Op::removeHandler, {}});
        }
    });
}

std::optional<Cancellable> FakeHotKeyService::registerHotKey(std::uint32_t keyCode,
                                                             std::uint32_t carbonModifiers) {
    const Chord chord{keyCode, carbonModifiers};
    if (std::find(refused.begin(), refused.end(), chord) != refused.end()) {
        state_->events.push_back({Op::refuse, chord});
        return std::nullopt;
    }
    state_->events.push_back({Op::grab, chord});
    state_->grabbed.push_back(chord);
    std::weak_ptr<State> weak = state_;
    return Cancellable([weak, chord] {
        auto state = weak.lock();
        if (!state) return;
        auto it = std::find(state->grabbed.begin(), state->grabbed.end(), chord);
        if (it != state->grabbed.end()) state->grabbed.erase(it);
        state->events.push_back({Op::release, chord});
    });
}

const std::vector<FakeHotKeyService::Event>& FakeHotKeyService::events() const { return state_->events; }

const std::vector<FakeHotKeyService::Chord>& FakeHotKeyService::grabbed() const { return state_->grabbed; }

void FakeHotKeyService::press() {
    if (state_->grabbed.empty()) return;  // an ungrabbed chord never reaches us
    auto handlers = state_->handlers;     // a handler may remove itself
    for (auto& [id, handler] : handlers) handler();
}

}  // namespace quillbin::fake
