/*
 * Converts numbers, colours, dates and text encodings to strings and back. The date and clock
 * texts are put together from FigureString and TwoDigits, with LocalTime splitting a time into its
 * fields, and the colour codes go through the hexadecimal functions. The parsers treat bad input
 * differently: StrToIntDef throws, ToBool and CodeToColor fall back to a value, and HexStrToNum
 * takes whatever it gets, so CodeToColor checks with IsHexStr before calling it. VESK_QT selects
 * the native string: wide text converted by Qt, or narrow text passed through unchanged.
 */
#include "vesk/core/string_convert.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cwctype>
#include <iomanip>
#include <locale>
#include <sstream>

#include <typeinfo>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#if VESK_QT
#include <QtCore/QString>
#endif

namespace vesk {

namespace {

// Number texts end up in XML and settings files, so they never follow the process locale (a Qt
// application sets it from the environment, which could turn the decimal point into a comma).
std::ostringstream ClassicStream()
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    return s;
}

// Copies character by character, which is right for ASCII only; text with other characters has to
// go through utf8_to_nstring.
nstring Widen(const std::string& ascii)
{
    return nstring(ascii.begin(), ascii.end());
}

// Pads 0 to 9 to two digits (7 gives "07"); larger values keep all their digits.
std::string TwoDigits(int v)
{
    const std::string digits = IntToString(v);
    return v <= 9 ? std::string("0").append(digits) : digits;
}

std::tm LocalTime(std::time_t t)
{
    // localtime_r fills this local record, so concurrent callers do not share the static buffer
    // that plain localtime returns.
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string DayClockOf(const std::tm& tm)
{
    // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 2 is written as
    // 2024-03.
    return DayStringSep(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, "-") + "T" +
           ClockStringSep(tm.tm_hour, tm.tm_min, tm.tm_sec, ":");
}

std::string ISO8601Of(std::time_t t)
{
    std::tm tm = LocalTime(t);
    // tm_gmtoff is in seconds east of UTC, so off is in minutes. The sign is taken out first
    // because division and remainder of a negative offset would both be negative: -12600 s becomes
    // -210, then "-" with 210, giving "-03:30".
    long off = tm.tm_gmtoff / 60;
    std::string sign = off < 0 ? "-" : "+";
    if (off < 0) off = -off;
    return DayClockOf(tm) + sign + TwoDigits(static_cast<int>(off / 60)) + ":" +
           TwoDigits(static_cast<int>(off % 60));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

// The lead byte tells the sequence length and each following byte carries six bits. U+20AC takes
// the three-byte branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, which is E2 82 AC. Surrogates and values
// above U+10FFFF are not filtered here.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

#if VESK_QT

std::string unicode_to_utf8(const std::wstring& text)
{
    // The toolkit passes surrogates and values above U+10FFFF through into broken UTF-16, so those are
    // replaced before it sees them.
    std::u32string clean;
    clean.reserve(text.size());
    for (wchar_t wc : text) {
        char32_t c = static_cast<char32_t>(wc);
        if (c == 0) break;
        // A negative wchar_t has become a huge unsigned value by now, so the upper bound catches
        // it too.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        clean.push_back(c);
    }
    return QString::fromUcs4(clean.data(), static_cast<qsizetype>(clean.size())).toStdString();
}

std::wstring utf8_to_unicode(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdWString();
}

std::string utf16_to_utf8(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::u16string utf8_to_utf16(const std::string& text)
{
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The explicit length keeps embedded NULs, and the constructor copies the units before s,
    // which owns them, is destroyed.
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

std::string nstring_to_utf8(const nstring& text)
{
    return unicode_to_utf8(text);
}

nstring utf8_to_nstring(const std::string& text)
{
    return utf8_to_unicode(text);
}

nstring to_nstring(const std::string& text)
{
    return utf8_to_unicode(text);
}

#else

std::string unicode_to_utf8(const std::wstring&)
{
    return std::string();
}

std::wstring utf8_to_unicode(const std::string&)
{
    return std::wstring();
}

std::string utf16_to_utf8(const std::u16string&)
{
    return std::string();
}

std::u16string utf8_to_utf16(const std::string&)
{
    return std::u16string();
}

std::string nstring_to_utf8(const nstring& text)
{
    return text;
}

nstring utf8_to_nstring(const std::string& text)
{
    return text;
}

nstring to_nstring(const std::string& text)
{
    return text;
}

#endif

std::string IntToString(int value)
{
    return std::to_string(value);
}

// Collects the digits in an unsigned 64-bit magnitude and applies the sign last. The fallback
// covers empty text only: a lone sign, a space or a value out of range throws instead.
int32_t StrToIntDef(const std::string& text, int32_t fallback)
{
    if (text.empty()) return fallback;
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') i = 1;
    if (i == text.size()) throw boost::bad_lexical_cast(typeid(std::string), typeid(int32_t));
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') throw boost::bad_lexical_cast(typeid(std::string), typeid(int32_t));
        magnitude = magnitude * 10 + uint64_t(c - '0');
        // Checked after every digit, so magnitude cannot overflow however long the text is. The
        // limit is 2^31 rather than INT32_MAX because "-2147483648" is valid; the positive
        // 2147483648 gets past this test and is refused after the loop.
        if (magnitude > uint64_t(1) << 31)
            throw boost::bad_lexical_cast(typeid(std::string), typeid(int32_t));
    }
    // Negated in 64 bits, since 2147483648 does not fit in int32_t before the sign is applied.
    if (negative) return int32_t(-int64_t(magnitude));
    if (magnitude > uint64_t(INT32_MAX)) throw boost::bad_lexical_cast(typeid(std::string), typeid(int32_t));
    return int32_t(magnitude);
}

int32_t StrToInt(const std::string& text)
{
    return StrToIntDef(text, 0);
}

std::string DoubleToString(double value)
{
    // The default stream form ("%.6g" in the classic locale), without building a stream: brush and
    // gradient files write thousands of these.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    if (error != std::errc()) {
        std::ostringstream s = ClassicStream();
        s << value;
        return s.str();
    }
    // to_chars writes no terminating NUL, so end marks the length. 1234567 gives "1.23457e+06".
    return std::string(text, end);
}

// Splits off the fraction to see whether the integer part is enough, then looks for the fewest
// decimals that show the value exactly, and otherwise rounds to digits decimals. With digits 3,
// 2.5 gives "2.5" and 3.14159 gives "3.142".
std::string DoubleToString(double value, int digits)
{
    // Truncation in double rather than through int: values beyond the int range (and NaN) must not hit
    // an undefined conversion.
    double t = std::trunc(value);
    double f = std::fabs(value - t);

    // Ends as 10^-(digits+1): with digits 2 the loop runs three times and eps is 0.001, so 4.0004
    // is written as "4". A negative digits leaves eps at 1, which is above every fraction.
    double eps = 1.0;
    if (digits >= 0)
        for (int i = 0; i <= digits; ++i)
            eps *= 0.1;

    if (f < eps) {
        // The cast to int also loses the sign of a negative zero, so -0.0004 with digits 2 gives
        // "0" and not "-0".
        if (t >= -2147483648.0 && t <= 2147483647.0) return IntToString(static_cast<int>(t));
        std::ostringstream s = ClassicStream();
        s << std::fixed << std::setprecision(0) << t;
        return s.str();
    }

    int p = digits;
    double scale = 1.0;
    for (int i = 1; i < digits; ++i) {
        scale *= 10.0;
        double v = value * scale;
        // No fraction is left after scaling by 10^i, so i decimals are enough. NaN compares
        // unequal here and keeps p at digits.
        if (v == std::trunc(v)) {
            p = i;
            break;
        }
    }
    std::ostringstream s = ClassicStream();
    s << std::fixed << std::setprecision(p) << value;
    return s.str();
}

nstring IntToStringN(int value)
{
    return Widen(IntToString(value));
}

nstring DoubleToStringN(double value)
{
#if VESK_QT
    char buf[64];
    // 17 significant digits are enough to read the same double back; the price is a text such as
    // "0.10000000000000001" for 0.1.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    return Widen(std::string(buf, r.ptr));
#else
    return DoubleToString(value);
#endif
}

nstring DoubleToStringN(double value, int digits)
{
    return Widen(DoubleToString(value, digits));
}

std::string BoolToString(bool flag)
{
    return flag ? "true" : "false";
}

bool ToBool(const std::string& text)
{
    return text == "true";
}

bool ToBool(const std::string& text, bool fallback)
{
    // The comparison is case-sensitive, so "True" and "1" give the fallback.
    if (text == "true") return true;
    if (text == "false") return false;
    return fallback;
}

std::string IntToHexStr(uint8_t byte)
{
    static const char digits[] = "0123456789abcdef";
    return std::string{digits[byte >> 4], digits[byte & 15]};
}

std::string IntToHexStr(const void* data, int64_t length)
{
    std::string out;
    // Also keeps a negative length from turning into a huge size in the reserve below.
    if (data == nullptr || length <= 0) return out;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.reserve(static_cast<size_t>(length) * 2);
    for (int64_t i = 0; i < length; ++i)
        out += IntToHexStr(p[i]);
    return out;
}

std::string NumToHexStr(uint32_t value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    if (digits > 32) digits = 32;
    std::string out;
    // Digits come out lowest first and are put in front. The body runs at least once, so 0 still
    // gives "0" when digits is 0.
    do {
        out.insert(out.begin(), hex[value & 15]);
        value >>= 4;
    } while (value != 0);
    // Compared as int: a negative digits then means no padding, where an unsigned comparison would
    // see it as a huge width.
    if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<size_t>(digits) - out.size(), '0');
    return out;
}

bool IsHexStr(const std::string& text)
{
    for (char c : text)
        if (HexDigit(c) < 0) return false;
    return true;
}

uint32_t HexStrToNum(const std::string& text)
{
    uint32_t sum = 0;
    size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        size_t place = n - 1 - i;
        // Skipping also keeps the shift below 32 bits, beyond which it would be undefined.
        if (place >= 8) continue; // the place weight overflows 32 bits to 0
        int d = HexDigit(text[i]);
        // "1g" therefore gives 16 + 1 = 17.
        uint32_t digit = d < 0 ? 1u : static_cast<uint32_t>(d);
        sum += digit << (4 * place);
    }
    return sum;
}

std::string ColorToCode(const TBpp32& color)
{
    std::string code = "#";
    code += NumToHexStr(color.r, 2);
    code += NumToHexStr(color.g, 2);
    code += NumToHexStr(color.b, 2);
    return code;
}

TBpp32 CodeToColor(const std::string& text)
{
    const TBpp32 black = TBpp32::FromWord(0xFF000000u);
    if (text.size() != 6 && text.size() != 7) return black;
    std::string digits = text.size() == 7 ? text.substr(1) : text;
    // Needed because HexStrToNum would turn a wrong character into a 1 and return a plausible but
    // false colour.
    if (!IsHexStr(digits)) return black;
    return TBpp32::FromWord(0xFF000000u | HexStrToNum(digits));
}

void ToLower(nstring& text)
{
#if VESK_QT
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
#else
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
}

void ToHigher(nstring& text)
{
#if VESK_QT
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
#else
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
#endif
}

std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (separator.empty()) {
        out.push_back(text);
        return out;
    }
    size_t p = 0;
    // p reaches the end exactly after a trailing separator, so "a,b," gives "a" and "b".
    // Neighbouring separators still give an empty field: "a,,b" has three.
    while (p < text.size()) {
        size_t q = text.find(separator, p);
        if (q == std::string::npos) {
            out.push_back(text.substr(p));
            break;
        }
        out.push_back(text.substr(p, q - p));
        p = q + separator.size();
    }
    return out;
}

// Each test adds one zero for a place that n does not fill and width asks for: 42 with width 4
// passes the first two and gives "0042". A number wider than width is not cut.
std::string FigureString(int n, int width)
{
    std::string zeros;
    if (n < 1000 && width > 3) zeros += '0';
    if (n < 100 && width > 2) zeros += '0';
    if (n < 10 && width > 1) zeros += '0';
    return zeros + IntToString(n);
}

std::string DayString(int year, int month, int day)
{
    return FigureString(year, 4) + TwoDigits(month) + TwoDigits(day);
}

std::string DayStringSep(int year, int month, int day, const std::string& separator)
{
    return FigureString(year, 4) + separator + TwoDigits(month) + separator + TwoDigits(day);
}

std::string ClockString(int hour, int minute)
{
    return TwoDigits(hour) + TwoDigits(minute);
}

std::string ClockStringSep(int hour, int minute)
{
    return TwoDigits(hour) + ":" + TwoDigits(minute);
}

std::string ClockString(int hour, int minute, int second)
{
    return TwoDigits(hour) + TwoDigits(minute) + TwoDigits(second);
}

std::string ClockStringSep(int hour, int minute, int second, const std::string& separator)
{
    return TwoDigits(hour) + ":" + TwoDigits(minute) + separator + TwoDigits(second);
}

std::string DayClockString(int64_t t)
{
    return DayClockOf(LocalTime(static_cast<std::time_t>(t)));
}

// Reads the clock on its own, as the other Local functions do; a date and a time taken from two
// such calls can lie on different sides of midnight. ISO8601 and DayClockString work from a single
// time.
std::string LocalDayString()
{
    std::tm tm = LocalTime(std::time(nullptr));
    return DayString(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string LocalDayStringSep(const std::string& separator)
{
    std::tm tm = LocalTime(std::time(nullptr));
    return DayStringSep(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, separator);
}

std::string LocalClockString2()
{
    std::tm tm = LocalTime(std::time(nullptr));
    return ClockString(tm.tm_hour, tm.tm_min);
}

std::string LocalClockString2Sep()
{
    std::tm tm = LocalTime(std::time(nullptr));
    return ClockStringSep(tm.tm_hour, tm.tm_min);
}

std::string LocalClockString3()
{
    std::tm tm = LocalTime(std::time(nullptr));
    return ClockString(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string LocalClockString3Sep(const std::string& separator)
{
    std::tm tm = LocalTime(std::time(nullptr));
    return ClockStringSep(tm.tm_hour, tm.tm_min, tm.tm_sec, separator);
}

// Date, clock and offset come from one reading of the clock, so the text cannot straddle midnight.
std::string ISO8601()
{
    return ISO8601Of(std::time(nullptr));
}

std::string ISO8601(int64_t t)
{
    return ISO8601Of(static_cast<std::time_t>(t));
}

} // namespace vesk
