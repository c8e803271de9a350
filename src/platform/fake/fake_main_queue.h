#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/main_queue.h"

namespace quillbin::fake {

// A main queue on virtual time. Nothing runs until the test advances the clock
// (or drains the queue); tasks run in deadline order, ties in scheduling order,
// and now() reads each task's deadline while it runs.
class FakeMainQueue final : public MainQueue {
public:
    // 2024-05-01T09:30:00Z: a whole second, so history round trips keep dates.
    static constexpr std::int64_t kDefaultStartUnixSeconds = 1714555800;

    explicit FakeMainQueue(TimePoint start = TimePoint{std::chrono::seconds{kDefaultStartUnixSeconds}});
    ~FakeMainQueue() override;

    TimePoint now() const override;
    void async(Task task) override;
    [[nodiscard]] Cancellable asyncAfter(Seconds delay, Task task) override;
    [[nodiscard]] Cancellable repeating(Seconds interval, Task task) override;

    // Runs everything due within `delta` from now, then sets the clock to now + delta.
    void advance(Seconds delta);
    // Runs the work that is due now (async tasks included) without moving the clock.
    void drain() { advance(Seconds{0}); }
    // Tasks still waiting (repeating timers count once).
    std::size_t pendingCount() const;

private:
    struct Entry {
        Task task;
        TimePoint::duration interval{};  // zero for one-shot tasks
    };
    struct State {
        TimePoint now;
        std::uint64_t nextSequence = 0;
        // Keyed by (deadline, sequence) so equal deadlines keep their order.
        std::map<std::pair<TimePoint, std::uint64_t>, Entry> tasks;
    };
    Cancellable schedule(TimePoint::duration delay, Task task, TimePoint::duration interval);

    std::shared_ptr<State> state_;
};

}  // namespace quillbin::fake
