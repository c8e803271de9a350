#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace quillbin {

// The lifetime of an object whose callbacks are handed to others (queued work,
// answers that come back later, handlers of another object): callbacks made by
// guard() run only while the owner exists and do nothing after. The owner keeps
// it as a member; callbacks are called on the owner's thread.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // `fn` made safe to call after the owner is gone: then it does nothing and
    // returns a default value.
    template <typename Fn>
    auto guard(Fn fn) const {
        return [life = watch(), fn = std::move(fn)](auto&&... args) {
            using Result = std::invoke_result_t<const Fn&, decltype(args)...>;
            if (life.expired()) {
                if constexpr (std::is_void_v<Result>) return;
                else return Result{};
            }
            return fn(std::forward<decltype(args)>(args)...);
        };
    }

    // For a callback that checks by hand: expired() once the owner is gone.
    std::weak_ptr<const void> watch() const { return token_; }

private:
    std::shared_ptr<const void> token_ = std::make_shared<char>();
};

}  // namespace quillbin
