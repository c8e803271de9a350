#pragma once

#include "platform/accessibility.h"
#include "platform/alerts.h"
#include "platform/key_synth.h"
#include "platform/main_queue.h"
#include "store/clip_item.h"

namespace quillbin {

// The services Paster reaches the system through; owned by the composition root.
struct PasterServices {
    MainQueue& queue;
    Accessibility& accessibility;
    KeySynth& keySynth;
    Alerts& alerts;
};

// Puts a history entry back on the clipboard and types the paste chord into the
// application in front. Class-level operations only; main thread only.
class Paster {
public:
    Paster() = delete;

    // Done once by the composition root; tests install their fakes per test.
    static void install(PasterServices services);
    static void uninstall();

    // Copies through the store (a failed copy beeps and stops). Without the
    // accessibility permission the entry stays on the clipboard and, once per run,
    // an alert explains how to grant it; with it, the paste chord is typed `delay`
    // seconds after this call (not cancellable, trust not checked again).
    static void paste(const ClipItem& item, bool plainText, double delaySeconds);

    // Shows the permission alert, at most once per run whatever the answer.
    static void askForPermission();

    static void openAccessibilitySettings();

    // Tests only: starts a fresh "run" for the once-per-run alert.
    static void resetAskedThisSessionForTesting();
};

}  // namespace quillbin
