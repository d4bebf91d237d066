// RFC 3339 date-time values ("1985-04-12T23:20:50.52Z"), strictly.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tamri {

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;          // 60 only for a leap second at 23:59 UTC
    std::string fraction;    // the digits after the decimal point, possibly empty
    int offset_minutes = 0;  // local time minus UTC
    std::string text;        // the text as read
};

// Parses exactly one date-time: full-date "T" full-time with "T"/"t" and
// "Z"/"z" accepted in either case. Fails with a message naming what is wrong.
Result<DateTime> parse_rfc3339(std::string_view text);

}  // namespace tamri
