#pragma once

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "platform/bytes.h"

namespace quillbin::wayland {

// Reads a non-blocking descriptor to its end on the main loop, for another
// program's clipboard content. Nothing comes back when the writer sends more
// than `limit` bytes or has not finished by the deadline: a stalled or endless
// source costs at most that, never a blocked loop. Owns and closes `fd`.
class PipeReader {
public:
    using Done = std::function<void(std::optional<Bytes>)>;
    PipeReader(int fd, std::size_t limit, std::chrono::milliseconds deadline, Done done);
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

private:
    void readSome();
    void finish(std::optional<Bytes> result);

    int fd_;
    std::size_t limit_;
    Bytes bytes_;
    Done done_;
    QSocketNotifier notifier_;
    QTimer deadline_;
};

// Writes bytes to a non-blocking descriptor on the main loop, for a program
// pasting this program's selection, then closes it. A reader that stops
// reading is dropped at the deadline. Owns and closes `fd`.
class PipeWriter {
public:
    PipeWriter(int fd, std::shared_ptr<const Bytes> bytes, std::chrono::milliseconds deadline,
               std::function<void()> done);
    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

private:
    void writeSome();
    void finish();

    int fd_;
    std::shared_ptr<const Bytes> bytes_;
    std::size_t written_ = 0;
    std::function<void()> done_;
    QSocketNotifier notifier_;
    QTimer deadline_;
};

// Makes a pipe whose ends are close-on-exec and whose read end does not block.
// Nothing when the system refuses.
struct Pipe {
    int read = -1;
    int write = -1;
};
std::optional<Pipe> makePipe();

}  // namespace quillbin::wayland
