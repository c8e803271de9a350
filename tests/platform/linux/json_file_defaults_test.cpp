/*
 * Exercises a settings store backed by one JSON file, always in a temporary directory. The tests
 * write through one JsonFileDefaults and then check the outcome from outside: with a second
 * instance, by the raw file text, or by the names and permissions left in the directory.
 */
#include "platform/linux/json_file_defaults.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "temp_dir.h"

namespace quillbin::linux_desktop {
namespace {

namespace fs = std::filesystem;

// Bare names, sorted because directory_iterator gives no fixed order and the tests compare by
// position.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename());
    std::ranges::sort(files);
    return files;
}

// Permission bits only; the mask drops the file type that st_mode also carries.
unsigned mode(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(JsonFileDefaults, WritesEachTypeAndReadsItBackInPrivateFiles) {
    TempDir temp;
    const fs::path file = temp.path() / "config/Quillbin/defaults.json";
    {
        // The block ends this instance before the next one opens, so the values read back must
        // have come from the file.
        JsonFileDefaults defaults(file);
        EXPECT_EQ(defaults.value("maxItems"), DefaultsValue{});
        defaults.setInteger("maxItems", 3000);
        defaults.setBool("finderImagePaste", false);
        defaults.setString("hotKey", "cmdOptionV");
        // A second write to the same key replaces the first: -7 is read back, not 3000.
        defaults.setInteger("maxItems", -7);
    }
    JsonFileDefaults reread(file);
    EXPECT_EQ(reread.integer("maxItems"), -7);
    EXPECT_EQ(reread.boolean("finderImagePaste"), false);
    EXPECT_EQ(reread.string("hotKey"), "cmdOptionV");
    // A getter of the wrong type answers with no value rather than converting the integer.
    EXPECT_EQ(reread.boolean("maxItems"), std::nullopt);
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(file.parent_path()), 0700u);
    // The four writes leave no temporary file beside the result.
    EXPECT_EQ(filesIn(file.parent_path()), std::vector<fs::path>{"defaults.json"});
}

// 18446744073709551615 is 2^64 - 1, too big for a signed 64-bit integer, so it counts as another
// type. After a write its digits, the order of the keys and the nested values are intact; 1.5 is
// merely spelled 1.5E0, and the new key goes last.
TEST(JsonFileDefaults, OtherJsonTypesReadAsOtherAndSurviveWrites) {
    TempDir temp;
    const fs::path file = temp.write("defaults.json",
                                     R"({"a":1.5,"b":null,"c":[1],"d":{"x":1},"e":18446744073709551615,"f":"s"})");
    JsonFileDefaults defaults(file);
    for (const char* key : {"a", "b", "c", "d", "e"}) {
        EXPECT_EQ(defaults.value(key), DefaultsValue{OtherValue{}}) << key;
    }
    EXPECT_EQ(defaults.string("f"), "s");
    defaults.setBool("didFirstLaunch", true);
    EXPECT_EQ(readFile(file),
              R"({"a":1.5E0,"b":null,"c":[1],"d":{"x":1},"e":18446744073709551615,"f":"s","didFirstLaunch":true})");
}

// The samples are a truncated object, valid JSON whose root is an array, and bytes that are not
// UTF-8.
TEST(JsonFileDefaults, UnreadableFileIsKeptAsideNotOverwritten) {
    for (const std::string bad : {"{\"maxItems\": 100", "[1, 2]", "\xff\xfe not json"}) {
        TempDir temp;
        const fs::path file = temp.write("defaults.json", bad);
        JsonFileDefaults defaults(file);
        EXPECT_EQ(defaults.value("maxItems"), DefaultsValue{}) << bad;
        EXPECT_EQ(readFile(file), bad) << "reading alone changes nothing";

        // The first write is what moves the bad file aside and starts a new one.
        defaults.setInteger("maxItems", 300);
        const auto files = filesIn(temp.path());
        ASSERT_EQ(files.size(), 2u) << bad;
        // A name sorts before longer names that begin with it, so the fresh file is at index 0 and
        // the one set aside at index 1.
        EXPECT_EQ(files[0], "defaults.json");
        EXPECT_TRUE(files[1].string().starts_with("defaults.json.unreadable-")) << files[1];
        EXPECT_EQ(readFile(temp.path() / files[1]), bad);
        EXPECT_EQ(JsonFileDefaults(file).integer("maxItems"), 300);
    }
}

}  // namespace
}  // namespace quillbin::linux_desktop
