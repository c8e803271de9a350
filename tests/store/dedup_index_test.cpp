// The de-duplication lookup must answer exactly like walking the list from the
// top, through any sequence of changes, also for files that broke the rules.
#include <gtest/gtest.h>

#include <random>

#include "store/dedup_index.h"

namespace quillbin {
namespace {

// The plain answer to compare with: the lowest index whose entry duplicates the probe, or nothing.
// It uses the index's own duplicates(), so the test covers the lookup and not the rule itself.
std::optional<std::size_t> walk(const std::vector<ClipItem>& items, const ClipItem& probe) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (DedupIndex::duplicates(items[i], probe)) return i;
    }
    return std::nullopt;
}

ClipItem randomItem(std::mt19937& random) {
    // Six texts are few enough for duplicates to come up often. The two spellings of "café" look
    // alike but differ in their code points, and "a " differs from "a" by a space.
    static const std::vector<std::string> texts = {"a", "caf\u00e9", "cafe\u0301", "a ", "b", "이미지 1×1"};
    ClipItem item;
    item.id = Uuid::random();
    switch (random() % 3) {
        case 0: item.kind = Kind::text; break;
        case 1:
            item.kind = Kind::image;
            // About one image in four has no hash.
            if (random() % 4) item.imageHash = texts[random() % texts.size()];
            break;
        default:
            item.kind = Kind::files;
            for (unsigned n = random() % 3; n > 0; --n) item.filePaths.push_back(texts[random() % texts.size()]);
    }
    item.text = texts[random() % texts.size()];
    return item;
}

TEST(DedupIndex, AgreesWithTheWalkFromTheTop) {
    // The fixed seed repeats the same sequence of steps on each run; the ids alone differ.
    std::mt19937 random(12345);
    std::vector<ClipItem> items;
    DedupIndex index;
    for (int step = 0; step < 4000; ++step) {
        const unsigned action = random() % 10;
        if (action < 4) {
            // Insert without checking, as a hand-edited file might have it.
            ClipItem item = randomItem(random);
            const auto at = items.begin() + static_cast<std::ptrdiff_t>(random() % (items.size() + 1));
            index.insert(item);
            items.insert(at, item);
        } else if (action < 6 && !items.empty()) {
            const auto at = items.begin() + static_cast<std::ptrdiff_t>(random() % items.size());
            // The index has to see the entry while it still exists, so it goes first.
            index.erase(*at);
            items.erase(at);
        } else if (action < 7 && !items.empty()) {
            const auto at = items.begin() + static_cast<std::ptrdiff_t>(random() % items.size());
            // Moves one entry to the front without telling the index, which must still answer with
            // the new position.
            std::rotate(items.begin(), at, at + 1);
        } else if (action < 8 && !items.empty()) {
            // A copy, because push_back may move the elements of the vector while a reference into
            // it is in use.
            ClipItem twin = items[random() % items.size()];  // same id twice
            twin.text += "!";
            index.insert(twin);
            items.push_back(twin);
        } else if (action < 9) {
            if (random() % 2) index.rebuild(items);
            else index.invalidate();  // answers by walking until built again
        }
        const ClipItem probe = randomItem(random);
        // Runs after each step, so a disagreement is reported at the change that caused it.
        ASSERT_EQ(index.find(items, probe), walk(items, probe)) << "step " << step;
    }
}

}  // namespace
}  // namespace quillbin
