/*
 * Moves bytes through pipes on the Qt event loop without blocking it. A notifier starts each
 * burst, which goes on until the descriptor would block; the next activation resumes it. End of
 * data, an error or the deadline timer all lead to finish(), which stops both event sources and
 * calls the callback at most once.
 */
#include "platform/wayland/pipe_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quillbin::wayland {

std::optional<Pipe> makePipe() {
    int fds[2];
    // O_CLOEXEC takes effect as the pipe is made, so a program started from another thread at that
    // moment cannot inherit an end and hold back end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return Pipe{fds[0], fds[1]};
}

PipeReader::PipeReader(int fd, std::size_t limit, std::chrono::milliseconds deadline, Done done)
    : fd_(fd), limit_(limit), done_(std::move(done)), notifier_(fd, QSocketNotifier::Read) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readSome(); });
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, [this] { finish(std::nullopt); });
    deadline_.start(deadline);
}

PipeReader::~PipeReader() {
    // The event loop must stop watching the number before it is closed and perhaps reused.
    // Destruction does not call done_.
    notifier_.setEnabled(false);
    ::close(fd_);
}

void PipeReader::readSome() {
    std::uint8_t chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            // Checked before appending: with a limit of 10 and 8 bytes held, 2 more are kept,
            // while 3 more end the read with nothing.
            if (bytes_.size() + std::size_t(n) > limit_) return finish(std::nullopt);
            bytes_.insert(bytes_.end(), chunk, chunk + n);
            continue;
        }
        if (n == 0) return finish(std::move(bytes_));
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        return finish(std::nullopt);
    }
}

void PipeReader::finish(std::optional<Bytes> result) {
    notifier_.setEnabled(false);
    deadline_.stop();
    // The callback may destroy this reader: nothing of it is touched afterwards.
    if (auto done = std::exchange(done_, nullptr)) done(std::move(result));
}

PipeWriter::PipeWriter(int fd, std::shared_ptr<const Bytes> bytes, std::chrono::milliseconds deadline,
                       std::function<void()> done)
    : fd_(fd), bytes_(std::move(bytes)), done_(std::move(done)), notifier_(fd, QSocketNotifier::Write) {
    // A reader that closes its end early must not kill this program.
    static const bool ignoringBrokenPipes = [] {
        // This holds for the whole process; writing to a pipe without a reader then fails with
        // EPIPE, which ends the loop in writeSome().
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignoringBrokenPipes;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { writeSome(); });
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, [this] { finish(); });
    deadline_.start(deadline);
}

PipeWriter::~PipeWriter() {
    notifier_.setEnabled(false);
    if (fd_ >= 0) ::close(fd_);
}

void PipeWriter::writeSome() {
    // Empty content skips the loop and goes straight to closing. A failed write ends there too, so
    // done_ is called alike for complete and partial transfers.
    while (written_ < bytes_->size()) {
        const ssize_t n = ::write(fd_, bytes_->data() + written_, bytes_->size() - written_);
        if (n > 0) {
            written_ += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        break;
    }
    finish();
}

void PipeWriter::finish() {
    notifier_.setEnabled(false);
    deadline_.stop();
    // Closing is what tells the reader that everything has come.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (auto done = std::exchange(done_, nullptr)) done();
}

}  // namespace quillbin::wayland
