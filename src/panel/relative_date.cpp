/*
 * Creates an ICU formatter and calendar once per object, then, for each date, tries the units from
 * year down to second and words the first with a nonzero difference. An ICU failure gives an empty
 * string. format() is const but moves the shared calendar, so calls on one object must not
 * overlap.
 */
#include "panel/relative_date.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <chrono>

namespace quillbin {

struct RelativeDateFormatter::Impl {
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
    std::unique_ptr<icu::Calendar> calendar;
};

RelativeDateFormatter::RelativeDateFormatter(const std::string& locale) : impl_(std::make_unique<Impl>()) {
    const icu::Locale loc(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    impl_->formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
        loc, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) impl_->formatter.reset();
    // ICU calls do nothing when handed a failed status, so it is cleared before the calendar is
    // created.
    status = U_ZERO_ERROR;
    impl_->calendar.reset(icu::Calendar::createInstance(loc, status));
    if (U_FAILURE(status)) impl_->calendar.reset();
}

RelativeDateFormatter::~RelativeDateFormatter() = default;

std::string RelativeDateFormatter::format(TimePoint date, TimePoint now) const {
    if (!impl_->formatter || !impl_->calendar) return {};
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // Whole seconds, as stored in the history file, so that "now" means the same second.
    const auto toMillis = [](TimePoint t) {
        return static_cast<UDate>(duration_cast<std::chrono::seconds>(t.time_since_epoch()).count()) * 1000.0;
    };
    const UDate from = toMillis(date);
    const UDate to = toMillis(now);

    static constexpr struct {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    } kUnits[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    UErrorCode status = U_ZERO_ERROR;
    icu::Calendar& calendar = *impl_->calendar;
    calendar.setTime(from, status);
    double offset = 0;
    // If no unit differs, the offset stays at 0 seconds, which ICU words as "now".
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Largest first, and only whole steps count: 25 hours back is normally one day, while 23 hours
    // back is 23 hours even across midnight.
    for (const auto& [field, relUnit] : kUnits) {
        // Steps the calendar from `date` towards `now` by whole units of `field`.
        const int32_t difference = calendar.fieldDifference(to, field, status);
        if (U_FAILURE(status)) return {};
        if (difference != 0) {
            // ICU takes the past as negative: a date two hours before `now` has a difference of 2
            // and an offset of -2. A future date comes out positive.
            offset = -static_cast<double>(difference);
            unit = relUnit;
            break;
        }
    }
    icu::UnicodeString text;
    impl_->formatter->format(offset, unit, text, status);
    if (U_FAILURE(status)) return {};
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

}  // namespace quillbin
