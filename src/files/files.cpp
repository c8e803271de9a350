/*
 * Reads whole files, and creates, replaces, renames and removes them through POSIX calls. The
 * readers share one way of opening and accept only regular files, checked on the open descriptor,
 * so the file tested is the file read. Replacing goes through AtomicFileWriter, and the cleanup
 * relies on that class's naming of temporaries. Descriptors opened here sit in Fd, so early
 * returns close them.
 */
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/atomic_file_writer.h"
#include "files/fd_io.h"

namespace quillbin::files {

namespace {

// Without blocking: opening a FIFO for reading would wait for a writer. The
// flag changes nothing for the regular files that are then read.
int openForReading(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

template <typename Buffer>
ReadResult readInto(const std::filesystem::path& path, Buffer& out) {
    Fd fd(openForReading(path));
    if (fd.get() < 0) return errno == ENOENT ? ReadResult::missing : ReadResult::failed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return ReadResult::failed;
    if (!S_ISREG(st.st_mode)) return ReadResult::notRegular;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t used = 0;
    // Only a read of zero bytes ends the loop normally, and it needs room. An unchanged 100-byte
    // file fills the buffer, grows it to 65636, reads nothing more and is cut back to 100 below.
    for (;;) {
        if (used == out.size()) out.resize(out.size() + 65536);  // the file grew meanwhile
        const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::failed;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return ReadResult::ok;
}

}  // namespace

ReadResult readFile(const std::filesystem::path& path, std::string& out) {
    try {
        return readInto(path, out);
    } catch (const std::exception&) {
        return ReadResult::failed;
    }
}

ReadResult readFile(const std::filesystem::path& path, FileContents& out) {
    Fd fd(openForReading(path));
    if (fd.get() < 0) return errno == ENOENT ? ReadResult::missing : ReadResult::failed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return ReadResult::failed;
    if (!S_ISREG(st.st_mode)) return ReadResult::notRegular;
    try {
        // One byte more than the size tells whether the file grew meanwhile.
        const std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
        // Plain new leaves the chars uninitialised. A 100-byte file gets 101: a read of 0 after
        // 100 bytes means success, while a filled 101st byte leads to the fallback.
        out.data.reset(new char[capacity]);
        out.size = 0;
        while (out.size < capacity) {
            const ssize_t n = ::read(fd.get(), out.data.get() + out.size, capacity - out.size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return ReadResult::failed;
            }
            if (n == 0) return ReadResult::ok;
            out.size += static_cast<std::size_t>(n);
        }
    } catch (const std::exception&) {
        return ReadResult::failed;
    }
    // Still growing: read it the slow way.
    std::string text;
    // Opens the path anew, so it may by now name another file or none. That result is passed on,
    // and the contents are meaningful only on ok.
    const ReadResult result = readFile(path, text);
    if (result != ReadResult::ok) return result;
    try {
        out.data.reset(new char[text.size()]);
    } catch (const std::exception&) {
        return ReadResult::failed;
    }
    std::memcpy(out.data.get(), text.data(), text.size());
    out.size = text.size();
    return ReadResult::ok;
}

std::optional<Bytes> readBytes(const std::filesystem::path& path) {
    Bytes out;
    try {
        if (readInto(path, out) != ReadResult::ok) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return out;
}

bool makePrivateDirectory(const std::filesystem::path& path) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow links, so a symlink to a folder is refused.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // The mask includes setuid, setgid and sticky, so 02700, as inherited from a setgid parent,
    // also leads to the chmod.
    if ((st.st_mode & 07777) != 0700) return ::chmod(path.c_str(), 0700) == 0;
    return true;
}

bool writeAtomically(const std::filesystem::path& path, std::string_view data) {
    AtomicFileWriter writer(path);
    return writer.write(data) && writer.commit();
}

bool writeNewFile(const std::filesystem::path& path, ByteView data) {
    // O_EXCL refuses a name that exists, symlinks included, so the cleanup below is not reached
    // for a file that was already there.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return false;
    const bool written = writeAll(fd.get(), data.data(), data.size());
    // The close comes first in the condition so that it also happens after a failed write; its own
    // result counts because it can report a delayed write error.
    if (!fd.close() || !written) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Other errors, such as EEXIST for a taken target, are final; only these two lead to the hard
    // link.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing target.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

int removeStaleTemporaries(const std::filesystem::path& path) {
    // For notes.txt the prefix is notes.txt.tmp- and matches notes.txt.tmp-a1B2c3 but not
    // notes.txt.tmp-old, which lacks the six characters.
    const std::string prefix = path.filename().string() + std::string(AtomicFileWriter::kTemporarySuffix);
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return 0;
    int removed = 0;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!AtomicFileWriter::isTemporaryName(name, prefix)) continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

bool isBareFileName(std::string_view name) {
    // Two dots are tested as a prefix, so ..notes is refused as well, while .notes passes.
    if (name.empty() || name == "." || name.starts_with("..")) return false;
    // A NUL would cut the name short once it is passed on as a C string.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace quillbin::files
