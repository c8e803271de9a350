/*
 * Checks which command lines are answered with text and a status, and which let the program start.
 * Each case goes through run(), which builds an argument array like the one main() gets and
 * captures the output.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quillbin {
namespace {

// An empty status means that nothing was answered and the program should start.
struct Answer {
    std::optional<int> status;
    std::string out;
};

Answer run(std::vector<std::string> words) {
    std::vector<char*> argv;
    // These pointers lead into words, which is not resized afterwards, so they stay valid during
    // the call.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);  // as main() receives it
    std::ostringstream out;
    // The size leaves out the closing null pointer.
    const auto status = answerInformationOptions({argv.data(), argv.size() - 1}, out);
    return {status, out.str()};
}

TEST(CommandLine, VersionAndHelpAnswerAndStopEverythingElseStarts) {
    const auto version = run({"quillbin", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("quillbin ") + QUILLBIN_VERSION + "\n");

    for (const char* help : {"--help", "-h"}) {
        const auto answer = run({"quillbin", "-platform", "xcb", help});
        EXPECT_EQ(answer.status, 0) << help;
        EXPECT_NE(answer.out.find("Usage: quillbin"), std::string::npos) << help;
        for (const char* option : {"--version", "--toggle-panel", "--show-panel"}) {
            EXPECT_NE(answer.out.find(option), std::string::npos) << help << ' ' << option;
        }
    }

    // "--versions" shows that an option must match whole, not by its beginning.
    for (const auto& starts : std::vector<std::vector<std::string>>{
             {"quillbin"}, {"quillbin", "-platform", "xcb"}, {"quillbin", "--toggle-panel"}, {"quillbin", "--versions"},
             {"quillbin", ""}}) {
        const auto answer = run(starts);
        EXPECT_FALSE(answer.status) << starts.size();
        EXPECT_EQ(answer.out, "");
    }
}

}  // namespace
}  // namespace quillbin
