#pragma once

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "platform/bytes.h"

namespace quillbin::linux_desktop {

// How a read through a pipe ended.
enum class ReadEnd {
    complete,  // the writer closed its end: `bytes` is all it sent
    tooLarge,  // it sent more than the limit
    silent,    // it sent nothing for as long as the silence allowed
    failed,    // the descriptor failed
};
struct ReadResult {
    ReadEnd end = ReadEnd::failed;
    Bytes bytes;  // only when complete
};

// Reads a non-blocking descriptor to its end on the main loop, for another
// program's clipboard content. A writer that sends more than `limit` bytes, or
// falls silent for `silence`, is given up on (and its end of the pipe closed):
// a stalled or endless source costs at most that, never a blocked loop, while a
// large one that keeps sending is read however long it takes. Owns and closes `fd`.
class PipeReader {
public:
    using Done = std::function<void(ReadResult)>;
    PipeReader(int fd, std::size_t limit, std::chrono::milliseconds silence, Done done);
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

private:
    void readSome();
    void finish(ReadEnd end);

    int fd_;
    std::size_t limit_;
    Bytes bytes_;
    Done done_;
    QSocketNotifier notifier_;
    QTimer silence_;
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

// write(2) to a pipe whose reader may have gone: EPIPE comes back as an error
// instead of a SIGPIPE ending the program. The signal is blocked for this
// thread around the one write (a pipe takes no MSG_NOSIGNAL), and one it raised
// is taken back before the old mask returns; the process's handling of SIGPIPE
// is left as it was.
ssize_t writeWithoutSigpipe(int fd, const void* data, std::size_t size);

}  // namespace quillbin::linux_desktop
