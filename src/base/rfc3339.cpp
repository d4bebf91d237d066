/*
 * Parses a date-time in one pass from left to right with a reader that remembers its first error.
 * A run of fields can thus be read without a test after each, but error() must be checked before
 * the values are used, as a failed read returns 0. Ranges are checked after each group, and the
 * leap second last, when the offset is known.
 */
#include "base/rfc3339.h"

namespace tamri {
namespace {

bool is_leap_year(int y) {
    // 2000 is a leap year, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12, as it indexes the table.
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Reads left to right; after the first failure every step does nothing, and
// the caller looks at error() when it needs to decide.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Exactly `n` ASCII digits.
    int digits(std::size_t n, const char* what) {
        if (!error_.empty()) return 0;
        // pos_ never passes the end, so the subtraction cannot wrap.
        if (text_.size() - pos_ < n)
            return failed(std::string("premature end of input in ") + what);
        int value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            char c = text_[pos_ + i];
            if (c < '0' || c > '9') return failed(std::string("invalid digit in ") + what);
            value = value * 10 + (c - '0');
        }
        // Moves only when all digits were good, so a failed read leaves the position where it was.
        pos_ += n;
        return value;
    }

    // One character, either of two spellings.
    void expect(char a, char b, const char* what) {
        if (!error_.empty()) return;
        if (pos_ == text_.size()) {
            failed(std::string("premature end of input, expected ") + what);
        } else if (text_[pos_] != a && text_[pos_] != b) {
            failed(std::string("expected ") + what);
        } else {
            ++pos_;
        }
    }

    std::string_view digit_run() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        return text_.substr(start, pos_ - start);
    }

    const std::string& error() const { return error_; }
    bool at_end() const { return pos_ == text_.size(); }
    // Needs a character to be left: callers test at_end() first.
    char peek() const { return text_[pos_]; }
    void skip() { ++pos_; }

  private:
    int failed(std::string text) {
        error_ = std::move(text);
        return 0;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
    Reader r(text);
    DateTime t;
    t.year = r.digits(4, "year");
    r.expect('-', '-', "'-' after the year");
    t.month = r.digits(2, "month");
    r.expect('-', '-', "'-' after the month");
    t.day = r.digits(2, "day");
    // Comes before the range checks: otherwise a missing month, read as 0, would be reported as
    // out of range.
    if (!r.error().empty()) return fail(r.error());
    // Must precede the day check, which looks the month up in a table.
    if (t.month < 1 || t.month > 12) return fail("month out of range");
    if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return fail("day out of range");

    r.expect('T', 't', "'T' between date and time");
    t.hour = r.digits(2, "hour");
    r.expect(':', ':', "':' after the hour");
    t.minute = r.digits(2, "minute");
    r.expect(':', ':', "':' after the minute");
    t.second = r.digits(2, "second");
    if (!r.error().empty()) return fail(r.error());
    if (t.hour > 23) return fail("hour out of range");
    if (t.minute > 59) return fail("minute out of range");
    // 60 passes for now; whether it is a real leap second depends on the offset, read further
    // down.
    if (t.second > 60) return fail("second out of range");

    if (!r.at_end() && r.peek() == '.') {
        r.skip();
        // Kept as text, so any number of digits survives without rounding.
        t.fraction = std::string(r.digit_run());
        if (t.fraction.empty()) return fail("expected digits after the decimal point");
    }
    if (r.at_end()) return fail("premature end of input, expected a time zone offset");
    char zone = r.peek();
    if (zone == 'Z' || zone == 'z') {
        r.skip();
    } else if (zone == '+' || zone == '-') {
        r.skip();
        int oh = r.digits(2, "offset hour");
        r.expect(':', ':', "':' in the offset");
        int om = r.digits(2, "offset minute");
        if (!r.error().empty()) return fail(r.error());
        if (oh > 23) return fail("offset hour out of range");
        if (om > 59) return fail("offset minute out of range");
        // The sign covers hours and minutes alike: "-05:30" gives -330.
        t.offset_minutes = (zone == '-' ? -1 : 1) * (oh * 60 + om);
    } else {
        return fail("expected a time zone offset");
    }
    if (!r.at_end()) return fail("trailing input after the date-time");
    // 15:59:60-08:00 gives 959 + 480 = 1439, which is 23:59 UTC, and is accepted. 00:59:60+01:00
    // gives 59 - 60 = -1, which adding 1440 brings to 1439 as well.
    if (t.second == 60) {
        // A leap second is inserted at the end of a UTC day only.
        int utc = ((t.hour * 60 + t.minute - t.offset_minutes) % 1440 + 1440) % 1440;
        if (utc != 23 * 60 + 59) return fail("second out of range");
    }
    t.text = std::string(text);
    return t;
}

}  // namespace tamri
