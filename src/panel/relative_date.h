#pragma once

#include <memory>
#include <string>

#include "platform/main_queue.h"

namespace quillbin {

// "How long ago" in words of the given locale, with named forms where the
// language has them ("어제", "yesterday") and full unit names ("2시간 전",
// "2 hours ago"). The largest calendar unit that differs decides the wording.
class RelativeDateFormatter {
public:
    explicit RelativeDateFormatter(const std::string& locale);
    ~RelativeDateFormatter();
    RelativeDateFormatter(const RelativeDateFormatter&) = delete;
    RelativeDateFormatter& operator=(const RelativeDateFormatter&) = delete;

    std::string format(TimePoint date, TimePoint now) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbin
