// The freedesktop formats the Linux adapters read: finding an application in
// 300 installed .desktop files (each translated into 60 languages, as large
// desktop environments ship them), and reading and writing a text/uri-list of
// 1000 copied files.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/clipboard/uri_list.h"

namespace quillbin::bench {
namespace {

// Fills the folder with count entries that differ only in their number, which makes every window
// class unique: App0 to App299 for a count of 300.
void writeDesktopFiles(const std::filesystem::path& applications, int count) {
    std::filesystem::create_directories(applications);
    for (int i = 0; i < count; ++i) {
        std::string text = "[Desktop Entry]\nType=Application\nName=App " + std::to_string(i) + "\n";
        for (int language = 0; language < 60; ++language) {
            text += "Name[l" + std::to_string(language) + "]=Application " + std::to_string(i) + "\n";
            text += "Comment[l" + std::to_string(language) + "]=Does thing " + std::to_string(i) + "\n";
        }
        // The Korean name follows the 60 made-up languages, so a reader wanting ko passes over all
        // of them first. The action group repeats Name and Exec, and those values belong to the
        // action, not to the application.
        text += "Name[ko]=앱 " + std::to_string(i) + "\nExec=app" + std::to_string(i) + " %U\nIcon=app\n"
                "StartupWMClass=App" + std::to_string(i) + "\n[Desktop Action new]\nName=New\nExec=app --new\n";
        std::ofstream(applications / ("org.example.App" + std::to_string(i) + ".desktop"), std::ios::binary) << text;
    }
}

void desktop_entries_scan_300(benchmark::State& state) {
    TempDir dir;
    writeDesktopFiles(dir.path() / "applications", 300);
    for (auto _ : state) {
        // Constructed inside the loop, so no iteration can reuse what an earlier one read. The
        // folder passed is the parent of "applications", not that folder itself.
        linux_desktop::DesktopEntries entries({dir.path()}, "ko_KR.UTF-8");
        // No file carries this class, so the lookup cannot end early on a match.
        benchmark::DoNotOptimize(entries.byWindowClass("NoSuchWindow"));
    }
}
BENCHMARK(desktop_entries_scan_300)->Unit(benchmark::kMillisecond);

std::vector<std::string> copiedPaths() {
    std::vector<std::string> paths;
    // Spaces and Hangul need percent-encoding in a URI, so both directions have escapes to handle.
    // The number is not padded: 7 gives "05-07.png" and 999 gives "05-0999.png".
    for (int i = 0; i < 1000; ++i) paths.push_back("/home/me/사진 모음/Screenshot from 2024-05-0" + std::to_string(i) + ".png");
    return paths;
}

void uri_list_read_1000(benchmark::State& state) {
    // Built once before the loop, which leaves only the parsing in the measured time.
    const std::string list = linux_desktop::clipboard::uriListFromFilePaths(copiedPaths());
    for (auto _ : state) benchmark::DoNotOptimize(linux_desktop::clipboard::filePathsFromUriList(list));
}
BENCHMARK(uri_list_read_1000)->Unit(benchmark::kMicrosecond);

void uri_list_write_1000(benchmark::State& state) {
    const auto paths = copiedPaths();
    for (auto _ : state) benchmark::DoNotOptimize(linux_desktop::clipboard::uriListFromFilePaths(paths));
}
BENCHMARK(uri_list_write_1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillbin::bench
