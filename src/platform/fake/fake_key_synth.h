#pragma once

#include <vector>

#include "platform/key_synth.h"
#include "platform/main_queue.h"

namespace quillbin::fake {

// Records the virtual time of every paste chord posted.
class FakeKeySynth final : public KeySynth {
public:
    explicit FakeKeySynth(const MainQueue& queue) : queue_(queue) {}
    void postPasteChord() override { posted.push_back(queue_.now()); }
    bool typesOnceFocusHasMoved() const override { return waitsForFocus; }

    std::vector<TimePoint> posted;
    bool waitsForFocus = false;

private:
    const MainQueue& queue_;
};

}  // namespace quillbin::fake
