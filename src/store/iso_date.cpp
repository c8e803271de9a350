/*
 * Converts between time points and fixed-width UTC text. Both output forms go through `join`,
 * which splits the instant into calendar fields and writes them with or without separators;
 * `parse` checks the shape, then the digits, then the calendar, then the clock's range.
 */
#include "store/iso_date.h"

#include <chrono>
#include <cstdio>
#include <limits>

namespace quillbin::iso_date {

namespace {

using namespace std::chrono;

struct Fields {
    int year, month, day, hour, minute, second;
};

Fields split(TimePoint time) {
    // floor rounds towards the past where a plain cast rounds towards zero: half a second before
    // 1970 becomes 23:59:59 on 31 December 1969, and the time of day is never negative.
    const auto secs = floor<seconds>(time);
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    const hh_mm_ss hms{secs - day};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count())};
}

// The caller must make sure that pos + count lies within `text`; `parse` does so by checking the
// length first. Signs and spaces are refused too.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}


// Fixed-width decimal digits, without the cost of a formatted print.
void put(std::string& out, int value, int width) {
    // Filled from the right, so 5 at width 2 gives "05". The width must not exceed 8.
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

std::string join(TimePoint time, bool compact) {
    const Fields f = split(time);
    std::string out;
    out.reserve(20);
    put(out, f.year, 4);
    if (!compact) out += '-';
    put(out, f.month, 2);
    if (!compact) out += '-';
    put(out, f.day, 2);
    out += 'T';
    put(out, f.hour, 2);
    if (!compact) out += ':';
    put(out, f.minute, 2);
    if (!compact) out += ':';
    put(out, f.second, 2);
    out += 'Z';
    return out;
}

}  // namespace

std::string format(TimePoint time) { return join(time, false); }

std::string compactStamp(TimePoint time) { return join(time, true); }

std::optional<TimePoint> parse(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    int y, mo, d, h, mi, s;
    if (!digits(text, 0, 4, y) || !digits(text, 5, 2, mo) || !digits(text, 8, 2, d) ||
        !digits(text, 11, 2, h) || !digits(text, 14, 2, mi) || !digits(text, 17, 2, s)) {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() knows month lengths and leap years: 2023-02-29 is refused, 2024-02-29 passes. A leap
    // second written as 60 is refused too.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    const auto secs = sys_days{ymd}.time_since_epoch() + hours{h} + minutes{mi} + seconds{s};
    // The clock's own resolution limits the years it can hold.
    constexpr auto kMax = duration_cast<seconds>(TimePoint::duration::max());
    constexpr auto kMin = duration_cast<seconds>(TimePoint::duration::min());
    // Compared in whole seconds before the cast below, which would overflow for a far year if the
    // clock counts in finer units. The two limits themselves are refused as well.
    if (secs >= kMax || secs <= kMin) return std::nullopt;
    return TimePoint{duration_cast<TimePoint::duration>(secs)};
}

}  // namespace quillbin::iso_date
