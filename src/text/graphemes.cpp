#include <algorithm>
#include <climits>
#include <limits>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "text/unicode.h"
#include "text/utf8_scan.h"

namespace quillbin::text {
namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// Opening a character break iterator costs far more than walking a short
// preview, so each thread keeps one and points it at the text of the moment.
UBreakIterator* characterBreaks() {
    thread_local const std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            ubrk_close(opened);
            opened = nullptr;
        }
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(opened);
    }();
    return iterator.get();
}

// ICU's grapheme rules applied to the UTF-8 bytes in place (UText), opened only
// when the text leaves plain ASCII. Reads the text lazily, never all of it up front.
class ClusterCursor {
public:
    // ICU counts in 32-bit offsets: past 2 GiB, clusters fall back to code points.
    explicit ClusterCursor(std::string_view s)
        : text_(s), icuLength_(std::min<std::size_t>(s.size(), INT32_MAX)) {}
    ClusterCursor(const ClusterCursor&) = delete;
    ClusterCursor& operator=(const ClusterCursor&) = delete;
    ~ClusterCursor() {
        if (opened_) utext_close(&utext_);
    }

    // End of the cluster that starts at `boundary`.
    std::size_t following(std::size_t boundary) {
        if (boundary >= icuLength_ || !open()) return fallbackNext(boundary);
        return checked(boundary, ubrk_following(breaks_, static_cast<int32_t>(boundary)));
    }

    // End of the cluster after the one `following` or `next` last returned.
    std::size_t next(std::size_t boundary) {
        if (boundary >= icuLength_ || !open()) return fallbackNext(boundary);
        return checked(boundary, ubrk_next(breaks_));
    }

private:
    bool open() {
        if (opened_) return breaks_ != nullptr;
        opened_ = true;
        breaks_ = characterBreaks();
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&utext_, text_.data(), static_cast<int64_t>(icuLength_), &status);
        if (breaks_ != nullptr && U_SUCCESS(status)) ubrk_setUText(breaks_, &utext_, &status);
        if (U_FAILURE(status)) breaks_ = nullptr;
        return breaks_ != nullptr;
    }

    std::size_t checked(std::size_t boundary, int32_t found) const {
        if (found == UBRK_DONE || static_cast<std::size_t>(found) <= boundary) return icuLength_;
        return static_cast<std::size_t>(found);
    }

    // Without ICU: one code point (or one ill-formed subpart) per cluster.
    std::size_t fallbackNext(std::size_t boundary) const {
        detail::nextCodePoint(text_, boundary);
        return boundary;
    }

    std::string_view text_;
    std::size_t icuLength_;
    UText utext_ = UTEXT_INITIALIZER;
    UBreakIterator* breaks_ = nullptr;
    bool opened_ = false;
};

struct Walk {
    std::size_t bytes = 0;
    std::size_t clusters = 0;
};

// Walks at most `maxClusters` extended grapheme clusters from the start of `s`.
Walk walkClusters(std::string_view s, std::size_t maxClusters) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    ClusterCursor icu(s);
    Walk walk;
    std::size_t& pos = walk.bytes;
    std::size_t& count = walk.clusters;
    while (pos < n && count < maxClusters) {
        const unsigned char c = p[pos];
        if (c == '\r') {
            pos += (pos + 1 < n && p[pos + 1] == '\n') ? 2 : 1;
            ++count;
            continue;
        }
        // A control character ends its cluster; any other ASCII character does
        // unless a combining mark, variation selector or ZWJ may follow it.
        if (c < 0x20 || c == 0x7F || (c < 0x80 && (pos + 1 == n || p[pos + 1] < 0x80))) {
            ++pos;
            ++count;
            continue;
        }
        pos = icu.following(pos);
        ++count;
        while (count < maxClusters && pos < n && p[pos] >= 0x80) {
            pos = icu.next(pos);
            ++count;
        }
    }
    return walk;
}

}  // namespace

std::string_view prefixGraphemes(std::string_view s, std::size_t count) {
    return s.substr(0, walkClusters(s, count).bytes);
}

std::size_t countGraphemes(std::string_view s, std::size_t limit) {
    const std::size_t stopAt = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    return walkClusters(s, stopAt).clusters;
}

}  // namespace quillbin::text
