#include "platform/linux/pipe_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace quillbin::linux_desktop {

std::optional<Pipe> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return Pipe{fds[0], fds[1]};
}

ssize_t writeWithoutSigpipe(int fd, const void* data, std::size_t size) {
    sigset_t pipeOnly, old, pendingBefore;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    // A SIGPIPE already waiting is somebody else's: it is left waiting.
    sigpending(&pendingBefore);
    const ssize_t n = ::write(fd, data, size);
    const int error = errno;
    if (n < 0 && error == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
        const timespec zero{};
        while (::sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

PipeReader::PipeReader(int fd, std::size_t limit, std::chrono::milliseconds silence, Done done)
    : fd_(fd), limit_(limit), done_(std::move(done)), notifier_(fd, QSocketNotifier::Read) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readSome(); });
    silence_.setSingleShot(true);
    silence_.setInterval(silence);
    QObject::connect(&silence_, &QTimer::timeout, [this] { finish(ReadEnd::silent); });
    silence_.start();
}

PipeReader::~PipeReader() {
    notifier_.setEnabled(false);
    if (fd_ >= 0) ::close(fd_);
}

void PipeReader::readSome() {
    std::uint8_t chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            if (bytes_.size() + std::size_t(n) > limit_) return finish(ReadEnd::tooLarge);
            bytes_.insert(bytes_.end(), chunk, chunk + n);
            // Each piece that arrives gives the writer another spell of silence.
            silence_.start();
            continue;
        }
        if (n == 0) return finish(ReadEnd::complete);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        return finish(ReadEnd::failed);
    }
}

void PipeReader::finish(ReadEnd end) {
    notifier_.setEnabled(false);
    silence_.stop();
    // Closed at once: a writer still sending learns that nobody reads, and what
    // it has sent so far goes back now rather than when this reader is destroyed.
    ::close(fd_);
    fd_ = -1;
    ReadResult result{end, {}};
    if (end == ReadEnd::complete) result.bytes = std::move(bytes_);
    bytes_ = Bytes();
    // The callback may destroy this reader: nothing of it is touched afterwards.
    if (auto done = std::exchange(done_, nullptr)) done(std::move(result));
}

PipeWriter::PipeWriter(int fd, std::shared_ptr<const Bytes> bytes, std::chrono::milliseconds deadline,
                       std::function<void()> done)
    : fd_(fd), bytes_(std::move(bytes)), done_(std::move(done)), notifier_(fd, QSocketNotifier::Write) {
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
    while (written_ < bytes_->size()) {
        // A reader that closes its end early must not end this program.
        const ssize_t n = writeWithoutSigpipe(fd_, bytes_->data() + written_, bytes_->size() - written_);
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

}  // namespace quillbin::linux_desktop
