// The panel's window rule on sway, against a stand-in of sway's IPC socket
// that answers one message as it is told to.
#include "platform/wayland/sway/sway_window_rules.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/fake/fake_logger.h"

namespace quillbin::wayland {
namespace {

namespace fs = std::filesystem;

// Builds one IPC message: the magic, the payload's length, the type, then the payload. Both
// numbers go in as four raw bytes in the machine's own byte order, and the length counts the
// payload alone, so reply("ok") is 6 + 4 + 4 + 2 = 16 bytes. The defaults make a well-formed
// answer; a case passes another type or magic to spoil just that field.
std::string reply(std::string_view payload, std::uint32_t type = 0, std::string_view magic = "i3-ipc") {
    std::string message(magic);
    const auto length = std::uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message.append(payload);
    return message;
}

// Listens on a socket in a fresh folder; serve() takes one connection, keeps
// what it was sent and answers `answer`.
class FakeSway {
public:
    // The socket listens before the constructor returns, so a client may connect before the server
    // thread has reached accept().
    FakeSway() {
        // mkdtemp() writes the folder's final name over the X's, so this has to be a writable
        // array.
        char folder[] = "/tmp/quillbin-sway-XXXXXX";
        dir_ = ::mkdtemp(folder);
        path_ = (dir_ / "ipc.sock").string();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 1), 0);
    }
    // The thread uses fd_ and received_, so it is joined before the socket is closed and the
    // members go.
    ~FakeSway() {
        if (server_.joinable()) server_.join();
        ::close(fd_);
        fs::remove_all(dir_);
    }
    // Call it once per object, and let a client connect afterwards: the thread waits in accept(),
    // and both received() and the destructor wait for the thread.
    void serve(std::string answer) {
        server_ = std::thread([this, answer = std::move(answer)] {
            const int peer = ::accept(fd_, nullptr, nullptr);
            if (peer < 0) return;
            // The expected message serves only for its size here, telling the loop when to stop
            // reading and answer; the test compares the contents.
            const std::string expected = sway::runCommandMessage(sway::panelRuleCommand());
            received_.resize(expected.size());
            std::size_t got = 0;
            // A stream socket may hand over the message in pieces, so reading goes on until the
            // size is reached or the client stops sending.
            while (got < received_.size()) {
                const ssize_t n = ::recv(peer, received_.data() + got, received_.size() - got, 0);
                if (n <= 0) break;
                got += std::size_t(n);
            }
            // Cut to what really came, so that a short message fails the comparison instead of
            // being padded with zero bytes.
            received_.resize(got);
            (void)!::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(peer);
        });
    }
    const char* path() const { return path_.c_str(); }
    // Joining first means the server thread has finished writing received_ before the test reads
    // it.
    const std::string& received() {
        if (server_.joinable()) server_.join();
        return received_;
    }

private:
    fs::path dir_;
    std::string path_;
    int fd_ = -1;
    std::thread server_;
    std::string received_;
};

TEST(SwayWindowRules, AskedOnceForTheFloatingPanelAndLogsWhatCameOfIt) {
    struct Case {
        const char* name;
        std::string answer;
        // Whether the answer means that sway took the rule, which decides the level of the logged
        // line.
        bool set;
    };
    // Only a list in which each entry reports success counts. "cut short" keeps 20 of 32 bytes:
    // the whole 14-byte header, which promises 18 bytes of payload, and 6 of those.
    const Case cases[] = {
        {"succeeded", reply(R"([{"success":true}])"), true},
        {"refused", reply(R"([{"success":false,"error":"Unknown/invalid command"}])"), false},
        {"one of two refused", reply(R"([{"success":true},{"success":false}])"), false},
        {"not JSON", reply("ok"), false},
        {"empty list", reply("[]"), false},
        {"success not a Boolean", reply(R"([{"success":"yes"}])"), false},
        {"another message type", reply(R"([{"success":true}])", 4), false},
        {"another protocol", reply(R"([{"success":true}])", 0, "x3-ipc"), false},
        {"cut short", reply(R"([{"success":true}])").substr(0, 20), false},
        {"hung up", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSway sway;
        sway.serve(c.answer);
        fake::FakeLogger logger;
        sway::floatPanelNearPointer(sway.path(), logger);
        EXPECT_EQ(sway.received(), sway::runCommandMessage(sway::panelRuleCommand()));
        // One line per answer, good or bad; the assertion also guards the lines[0] below.
        ASSERT_EQ(logger.lines.size(), 1u);
        EXPECT_EQ(logger.lines[0].level, c.set ? LogLevel::Default : LogLevel::Error) << logger.lines[0].message;
    }
}

// A null or empty path means that sway is not running, which is no error and is not logged.
TEST(SwayWindowRules, NoSwayNoWord) {
    fake::FakeLogger logger;
    sway::floatPanelNearPointer(nullptr, logger);
    sway::floatPanelNearPointer("", logger);
    EXPECT_TRUE(logger.lines.empty());
    // A socket that is not there: said once, nothing else happens.
    sway::floatPanelNearPointer("/nonexistent/sway-ipc.sock", logger);
    // The logger is shared by the three calls, so a count of one also shows that the first two
    // stayed silent.
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].level, LogLevel::Error);
}

// The ^ and $ anchors make the rule match the whole app_id and title, so a window whose title
// merely contains the name is left alone.
TEST(SwayWindowRules, TheRuleNamesOnlyThePanel) {
    const std::string command = sway::panelRuleCommand();
    EXPECT_NE(command.find(R"(app_id="^quillbin$")"), std::string::npos);
    EXPECT_NE(command.find(R"(title="^Quillbin$")"), std::string::npos);
    const std::string message = sway::runCommandMessage(command);
    // 14 is the header: 6 bytes of magic, 4 of length, 4 of type. The length therefore starts at
    // offset 6, and is copied out because it need not be aligned there.
    ASSERT_EQ(message.size(), 14 + command.size());
    std::uint32_t length = 0;
    std::memcpy(&length, message.data() + 6, 4);
    EXPECT_EQ(length, command.size());
}

}  // namespace
}  // namespace quillbin::wayland
