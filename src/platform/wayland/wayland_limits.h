#pragma once

#include <optional>
#include <string>

namespace quillbin::wayland {

// What the user is told when the compositor withholds what this program needs:
// one notification at start, and an alert behind the menu's warning entry.
struct LimitsExplanation {
    std::string title;        // the notification's title and the alert's message
    std::string body;         // one sentence: what does not work, and why
    std::string informative;  // the alert's text: the body and what to do about it
};

// Nothing when capture and paste both work.
std::optional<LimitsExplanation> limitsExplanation(bool capture, bool paste);

// While the connection to the compositor is lost and being made again.
LimitsExplanation connectionLostExplanation();

}  // namespace quillbin::wayland
