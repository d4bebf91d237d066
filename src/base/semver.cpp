/*
 * Parses a version text into a SemVer, prints it back and orders two of them. parse_semver drives
 * a Reader, a cursor that only moves forward; each step gives a value or an error text, and the
 * first error ends the parse. The three main numbers stay strings of digits, so their size has no
 * limit and nothing can overflow. Both orderings share compare_numbers for digits and
 * compare_identifier_lists for the dotted parts, and compare_versions looks at build metadata only
 * after semver_precedence finds a tie.
 */
#include "base/semver.h"

#include <algorithm>
#include <cstdio>

namespace tamri {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// Also true for an empty string; Reader::identifiers refuses empty identifiers before it asks.
bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_digit);
}

// Quotes a byte for an error text; bytes that may not print are written in hex
// so that a hostile input cannot put control characters into a dialog.
std::string describe(char c) {
    // Holds whether char is signed or not: a byte such as 0xC3 is then either negative or above
    // 0x7e, and both go to the hex form.
    if (c >= 0x20 && c < 0x7f) return std::string("'") + c + "'";
    char buf[8];
    // Without the cast a negative char would be widened with its sign and print as 0xFFFFFFC3.
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(c));
    return std::string("byte ") + buf;
}

// Keeps pos_ at or below the text's size. It holds only a view, so the text must outlive the
// reader.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Takes the longest run of digits. "0" passes, "02" fails for its leading zero; `what` only
    // serves the error text.
    Result<std::string> number(const char* what) {
        std::size_t start = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        if (pos_ == start) {
            if (pos_ == text_.size())
                return fail(std::string("unexpected end of input while parsing ") + what);
            return fail("unexpected character " + describe(text_[pos_]) + " while parsing " + what);
        }
        std::string_view digits = text_.substr(start, pos_ - start);
        if (digits.size() > 1 && digits[0] == '0') {
            return fail(std::string("invalid leading zero in ") + what);
        }
        return std::string(digits);
    }

    // Steps over `c` only when it is there; `after` names the part just read, for the error text.
    Result<void> expect(char c, const char* after) {
        if (pos_ == text_.size()) {
            return fail(std::string("unexpected end of input after ") + after + ", expected '" + c +
                        "'");
        }
        if (text_[pos_] != c) {
            return fail("unexpected character " + describe(text_[pos_]) + " after " + after +
                        ", expected '" + c + "'");
        }
        ++pos_;
        return {};
    }

    // Reads dot-separated identifiers up to `stop` (or the end).
    Result<std::vector<std::string>> identifiers(const char* what, bool numeric_leading_zero_ok,
                                                 char stop) {
        std::vector<std::string> out;
        while (true) {
            std::size_t start = pos_;
            while (pos_ < text_.size() && is_ident_char(text_[pos_])) ++pos_;
            std::string_view id = text_.substr(start, pos_ - start);
            if (id.empty()) {
                if (pos_ == text_.size()) return fail(std::string("empty identifier in ") + what);
                if (text_[pos_] == '.' || text_[pos_] == stop) {
                    return fail(std::string("empty identifier in ") + what);
                }
                return fail("unexpected character " + describe(text_[pos_]) + " in " + what);
            }
            // Only purely numeric identifiers are held to this: "01" fails in a pre-release, while
            // "0a" and "0" pass.
            if (!numeric_leading_zero_ok && id.size() > 1 && id[0] == '0' && all_digits(id)) {
                return fail(std::string("invalid leading zero in ") + what + " identifier");
            }
            out.emplace_back(id);
            // The stop character is left unread, so the caller can see it with peek() and begin
            // the next part.
            if (pos_ == text_.size() || text_[pos_] == stop) return out;
            if (text_[pos_] != '.') {
                return fail("unexpected character " + describe(text_[pos_]) + " in " + what);
            }
            // After a dot another identifier must follow, so "1.0.0-a." comes round again, finds
            // nothing and fails as empty.
            ++pos_;
        }
    }

    bool at_end() const { return pos_ == text_.size(); }
    // Needs at_end() to be false, since the index is not checked here.
    char peek() const { return text_[pos_]; }
    void skip() { ++pos_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Numbers of any length, by value (leading zeros, allowed in build metadata,
// do not count).
int compare_numbers(std::string_view a, std::string_view b) {
    auto strip = [](std::string_view s) {
        while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
        return s;
    };
    a = strip(a);
    b = strip(b);
    // With the zeros gone, the longer number is the larger one: "10" beats "9", although '1' sorts
    // before '9'. Text order decides only between equal lengths.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The first differing pair decides. "alpha.1" against "alpha.beta" ties on "alpha", then the
// numeric "1" ranks lower, giving -1.
int compare_identifier_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        bool an = all_digits(a[i]);
        bool bn = all_digits(b[i]);
        int c;
        if (an && bn) {
            c = compare_numbers(a[i], b[i]);
        } else if (an != bn) {
            c = an ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
        } else {
            int r = a[i].compare(b[i]);  // ASCII order
            c = r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        if (c != 0) return c;
    }
    // All shared identifiers are equal here, so the shorter list ranks lower: "alpha" comes before
    // "alpha.1".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::string SemVer::to_string() const {
    std::string out = major + "." + minor + "." + patch;
    auto join = [&out](char lead, const std::vector<std::string>& ids) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // The lead goes before the first identifier only and dots before the rest, so an empty
            // list adds nothing.
            out += i == 0 ? lead : '.';
            out += ids[i];
        }
    };
    join('-', pre_release);
    join('+', build);
    return out;
}

Result<SemVer> parse_semver(std::string_view text) {
    if (text.empty()) return fail("empty string, expected a semver version");
    Reader r(text);
    SemVer v;
    auto major = r.number("major version number");
    if (!major) return std::unexpected(major.error());
    if (auto e = r.expect('.', "major version number"); !e) return std::unexpected(e.error());
    auto minor = r.number("minor version number");
    if (!minor) return std::unexpected(minor.error());
    if (auto e = r.expect('.', "minor version number"); !e) return std::unexpected(e.error());
    auto patch = r.number("patch version number");
    if (!patch) return std::unexpected(patch.error());
    v.major = std::move(*major);
    v.minor = std::move(*minor);
    v.patch = std::move(*patch);
    if (!r.at_end() && r.peek() == '-') {
        r.skip();
        // Stopping at '+' lets "1.0.0-rc.1+5" end the pre-release after "1" and leave "+5" for the
        // build step.
        auto pre = r.identifiers("pre-release", false, '+');
        if (!pre) return std::unexpected(pre.error());
        v.pre_release = std::move(*pre);
    }
    if (!r.at_end() && r.peek() == '+') {
        r.skip();
        // Nothing may follow build metadata, so a second '+' is an unexpected character. A real
        // NUL byte in the text would stop the reading here, but the at_end() check below then
        // refuses it.
        auto build = r.identifiers("build metadata", true, '\0');
        if (!build) return std::unexpected(build.error());
        v.build = std::move(*build);
    }
    if (!r.at_end()) {
        return fail("unexpected character " + describe(r.peek()) + " after patch version number");
    }
    return v;
}

int semver_precedence(const SemVer& a, const SemVer& b) {
    // A non-zero result decides at once; zero falls through to the next, less significant part.
    if (int c = compare_numbers(a.major, b.major)) return c;
    if (int c = compare_numbers(a.minor, b.minor)) return c;
    if (int c = compare_numbers(a.patch, b.patch)) return c;
    // A version with a pre-release ranks below the same version without one.
    if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
    return compare_identifier_lists(a.pre_release, b.pre_release);
}

int compare_versions(const SemVer& a, const SemVer& b) {
    if (int c = semver_precedence(a, b)) return c;
    // The reverse of the pre-release rule: "1.0.0" ranks below "1.0.0+1". Zero does not mean the
    // same text, as builds "1" and "01" compare equal by value.
    if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
    return compare_identifier_lists(a.build, b.build);
}

}  // namespace tamri
