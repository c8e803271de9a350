/*
 * Simulates a main queue on a clock that advance() moves by hand. async(), asyncAfter() and
 * repeating() all go through schedule(), which files the task in the shared State under its
 * deadline and a rising sequence number. advance() then takes entries from the front of that
 * ordered map and runs them on the caller's stack.
 */
#include "platform/fake/fake_main_queue.h"

#include <utility>

namespace quillbin::fake {

namespace {
TimePoint::duration toClock(Seconds s) {
    return std::chrono::duration_cast<TimePoint::duration>(s);
}
}  // namespace

FakeMainQueue::FakeMainQueue(TimePoint start) : state_(std::make_shared<State>()) {
    state_->now = start;
}

FakeMainQueue::~FakeMainQueue() = default;

TimePoint FakeMainQueue::now() const { return state_->now; }

void FakeMainQueue::async(Task task) {
    schedule(TimePoint::duration::zero(), std::move(task), TimePoint::duration::zero()).release();
}

Cancellable FakeMainQueue::asyncAfter(Seconds delay, Task task) {
    return schedule(toClock(delay), std::move(task), TimePoint::duration::zero());
}

Cancellable FakeMainQueue::repeating(Seconds interval, Task task) {
    auto step = toClock(interval);
    // An interval of zero would make advance() treat the entry as one-shot, so the shortest step
    // is one clock tick.
    if (step <= TimePoint::duration::zero()) step = TimePoint::duration{1};
    return schedule(step, std::move(task), step);
}

Cancellable FakeMainQueue::schedule(TimePoint::duration delay, Task task, TimePoint::duration interval) {
    if (delay < TimePoint::duration::zero()) delay = TimePoint::duration::zero();
    auto sequence = state_->nextSequence++;
    auto key = std::make_pair(state_->now + delay, sequence);
    state_->tasks.emplace(key, Entry{std::move(task), interval});
    // A repeating timer is re-keyed after each run; the handle finds it by sequence.
    std::weak_ptr<State> weak = state_;
    // The state is held weakly, so a handle that outlives the queue does nothing; one whose
    // one-shot task has run finds no match.
    return Cancellable([weak, sequence] {
        auto state = weak.lock();
        if (!state) return;
        for (auto it = state->tasks.begin(); it != state->tasks.end(); ++it) {
            if (it->first.second == sequence) {
                state->tasks.erase(it);
                return;
            }
        }
    });
}

void FakeMainQueue::advance(Seconds delta) {
    auto state = state_;  // tasks may destroy the queue's owner; keep the state alive
    const TimePoint end = state->now + toClock(delta);
    // The front is looked up afresh each round, so work added by a task also runs if due by end:
    // advance(3) runs a new 1 s timer at 1, 2 and 3 s.
    while (!state->tasks.empty()) {
        auto it = state->tasks.begin();
        if (it->first.first > end) break;
        auto [deadline, sequence] = it->first;
        Entry entry = std::move(it->second);
        state->tasks.erase(it);
        if (deadline > state->now) state->now = deadline;
        if (entry.interval > TimePoint::duration::zero()) {
            // Re-arm before running so the task may cancel its own timer.
            state->tasks.emplace(std::make_pair(deadline + entry.interval, sequence),
                                 Entry{entry.task, entry.interval});
        }
        entry.task();
    }
    // A task may itself call advance() and pass end; the clock is never set back.
    if (end > state->now) state->now = end;
}

std::size_t FakeMainQueue::pendingCount() const { return state_->tasks.size(); }

}  // namespace quillbin::fake
