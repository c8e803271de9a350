/*
 * Formats a moment into a file name stem with ICU, then probes the folder for a path with nothing
 * on it. The probe is only a snapshot: another process may take the path before it is written, so
 * the file has to be created in a way that fails if one exists.
 */
#include "finder_paste/pasted_image_name.h"

#include <sys/stat.h>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>


namespace quillbin {

namespace {

constexpr std::string_view kPrefix = "붙여넣은 이미지 ";
constexpr std::string_view kPattern = "yyyy-MM-dd a h.mm.ss";

// Something (a file, a folder, even a dangling link) is at `path`. A lookup
// that fails for another reason counts as free, so the loop always ends.
bool taken(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
}

}  // namespace

std::string pastedImageStem(TimePoint when, std::string_view timeZoneId) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(unicode(kPattern), icu::Locale("ko_KR"), status);
    // The formatter takes ownership of the zone. ICU answers an unknown id with a zone that
    // behaves as GMT, not with null.
    if (!timeZoneId.empty()) format.adoptTimeZone(icu::TimeZone::createTimeZone(unicode(timeZoneId)));
    std::string date;
    // If the formatter could not be set up, the stem is the prefix alone.
    if (U_SUCCESS(status)) {
        const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
        icu::UnicodeString text;
        format.format(UDate(millis.count()), text);
        text.toUTF8String(date);
    }
    return std::string(kPrefix) + date;
}

std::filesystem::path uniquePastedImagePath(const std::filesystem::path& folder, std::string_view stem) {
    const std::string base(stem);
    // The extension is appended as text because the stem has dots of its own: replace_extension
    // would cut ".09" from "3.07.09".
    std::filesystem::path candidate = folder / (base + ".png");
    for (unsigned long long n = 2; taken(candidate); ++n) {
        candidate = folder / (base + " " + std::to_string(n) + ".png");
    }
    return candidate;
}

}  // namespace quillbin
