#pragma once

#include "desktop/quit_requests.h"
#include "platform/app_lifecycle.h"

namespace quillbin::desktop {

// Quitting goes the one way every other exit goes (signals, session end).
class QtAppLifecycle final : public AppLifecycle {
public:
    explicit QtAppLifecycle(QuitRequests& quitRequests) : quitRequests_(quitRequests) {}
    void terminate() override { quitRequests_.quit(); }

private:
    QuitRequests& quitRequests_;
};

}  // namespace quillbin::desktop
