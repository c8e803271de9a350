// Hands its standard input, whatever it is (a fifo that never ends, /dev/zero,
// a folder), straight to the running program's AddEntry, as no `quillbin add`
// would (it reads the data itself first). Prints the answer: the id, or the
// error on stderr with status 1.
#include <cstdio>
#include <string>
#include <variant>

#include "cli/history_client.h"

int main(int argc, char** argv) {
    using namespace quillbin::cli;
    auto connected = HistoryClient::connect();
    if (auto* failure = std::get_if<Failure>(&connected)) {
        std::fprintf(stderr, "%s\n", failure->message.c_str());
        return 1;
    }
    auto added = std::get<HistoryClient>(connected).add(0, argc > 1 ? argv[1] : "text/plain");
    if (auto* failure = std::get_if<Failure>(&added)) {
        std::fprintf(stderr, "%s\n", failure->message.c_str());
        return 1;
    }
    std::printf("%s\n", std::get<std::string>(added).c_str());
    return 0;
}
