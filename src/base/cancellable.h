#pragma once

#include <functional>
#include <utility>

namespace quillbin {

// A registration (a scheduled task, a timer, a grab) that undoes itself when the
// handle goes away. Move-only; release() lets the registration outlive the handle.
class Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::function<void()> undo) : undo_(std::move(undo)) {}
    Cancellable(Cancellable&& other) noexcept : undo_(std::exchange(other.undo_, nullptr)) {}
    Cancellable& operator=(Cancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            undo_ = std::exchange(other.undo_, nullptr);
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable() { cancel(); }

    void cancel() {
        if (auto undo = std::exchange(undo_, nullptr)) undo();
    }
    // Keeps the registration alive without an owner (for fire-and-forget work).
    void release() { undo_ = nullptr; }
    explicit operator bool() const { return static_cast<bool>(undo_); }

private:
    std::function<void()> undo_;
};

}  // namespace quillbin
