/*
 * Pins the exact texts produced and accepted by the conversions of numbers, hex, colours, dates
 * and encodings. Most cases are tables of input and expected text, run in a loop that names the
 * failing row. Two pieces of process-wide state matter, the time zone and the global C++ locale; a
 * test that changes one puts it back. The native string type differs by build, so the wide and
 * UTF-8 expectations branch on VESK_QT.
 */
#include "vesk/core/string_convert.h"

#include <cstdlib>
#include <locale>
#include <optional>
#include <regex>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Runs a test body in a given time zone and puts the previous one back.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* tz)
    {
        // Copied into a string at once, since the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ before the test body converts any time.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // An unset TZ is not the same as an empty one, so a variable that was absent is removed
        // again.
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// A locale in which a stream would print 1234.5 as "1,234,5", with the inherited comma between
// groups of three digits and a comma as decimal point.
struct CommaPoint : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST(TextNumbers, IntegerAndBooleanTexts)
{
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToStringN(0), to_nstring("0"));
    EXPECT_EQ(IntToStringN(-7), to_nstring("-7"));

    EXPECT_EQ(BoolToString(true), "true");
    EXPECT_EQ(BoolToString(false), "false");
    // Only the exact lower-case words are recognised; other texts give the default, which is false
    // when none is passed.
    EXPECT_TRUE(ToBool("true"));
    EXPECT_FALSE(ToBool("True"));
    EXPECT_FALSE(ToBool("1"));
    EXPECT_TRUE(ToBool("yes", true));
    EXPECT_FALSE(ToBool("yes", false));
    EXPECT_FALSE(ToBool("false", true));
    EXPECT_TRUE(ToBool("true", false));
}

TEST(TextNumbers, AttributeIntegersCoverTheWholeTextAndRange)
{
    EXPECT_EQ(StrToInt(""), 0);
    EXPECT_EQ(StrToIntDef("", 7), 7);
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(StrToInt("+2147483647"), INT32_MAX);
    EXPECT_EQ(StrToIntDef("0042", 7), 42);
    // One past either end of the int range, stray spaces, a bare or doubled sign and trailing
    // characters throw; they are neither clamped nor read in part.
    for (const char* bad : {"2147483648", "-2147483649", " 1", "1 ", "-", "+", "1.0", "12a", "--1", "+-1",
                            "99999999999999999999"})
        EXPECT_THROW(StrToInt(bad), boost::bad_lexical_cast) << bad;
}

TEST(TextNumbers, DoubleDefaultFormatting)
{
    // Six significant digits with trailing zeros dropped, so 1234567 loses its last digit and
    // moves to exponent form.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},     {0.00001, "1e-05"},      {100.0, "100"},       {1234567.0, "1.23457e+06"},
        {-2.25, "-2.25"}, {1.0 / 3.0, "0.333333"}, {123456.0, "123456"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoubleToString(c.value), c.text) << c.value;
}

TEST(TextNumbers, DoubleWithDigitsTakesShortestExactForm)
{
    // The digit count is an upper limit: 1.25 with 4 stays "1.25". Some rows are easy to break:
    // 2.00001 gives "2" but 2.999999 with 2 keeps its zeros as "3.00". Zero digits rounds 2.7 to
    // "3", while -1 cuts 7.5 to "7". A tiny negative value gives "0" without a sign.
    const struct
    {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {2.00001, 3, "2"},
        {1.25, 4, "1.25"},
        {7.5, -1, "7"},
        {0.3, 2, "0.3"},
        {1.5, 3, "1.5"},
        {0.1, 3, "0.1"},
        {3.0, 2, "3"},
        {2.999999, 2, "3.00"},
        {-0.00001, 3, "0"},
        {-2.5, 1, "-2.5"},
        {2.7, 0, "3"},
        {0.04, 0, "0"},
        // Beyond the int range the integer part is kept instead of wrapping.
        {3000000000.5, 3, "3000000000.5"},
        {-5000000000.0, 2, "-5000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DoubleToString(c.value, c.digits), c.text) << c.value << " digits " << c.digits;
        EXPECT_EQ(DoubleToStringN(c.value, c.digits), to_nstring(c.text)) << c.value;
    }
}

TEST(TextNumbers, WideDoubleText)
{
    EXPECT_EQ(DoubleToStringN(1.5), to_nstring("1.5"));
#if VESK_QT
    // Seventeen significant digits, enough to read the same double back, show that 0.1 is not
    // exact in binary.
    EXPECT_EQ(DoubleToStringN(0.1), to_nstring("0.10000000000000001"));
    // The product exceeds the largest double, about 1.8e308, and so becomes infinity.
    EXPECT_EQ(DoubleToStringN(1e300 * 1e10), to_nstring("inf"));
    EXPECT_EQ(DoubleToStringN(-1e300 * 1e10), to_nstring("-inf"));
#else
    EXPECT_EQ(DoubleToStringN(0.1), to_nstring("0.1"));
#endif
}

TEST(TextNumbers, IgnoreTheGlobalLocale)
{
    // The locale owns the facet and deletes it, so the bare new does not leak.
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    std::string a = DoubleToString(1234.5);
    std::string b = DoubleToString(1234.5, 2);
    nstring c = DoubleToStringN(1234.5);
    // Restored before the checks, so that a failure message is not itself formatted with the comma
    // locale.
    std::locale::global(old);
    EXPECT_EQ(a, "1234.5");
    EXPECT_EQ(b, "1234.5");
    EXPECT_EQ(c, to_nstring("1234.5"));
}

TEST(TextHex, ByteAndNumberTexts)
{
    const uint8_t bytes[] = {0x01, 0xAB};
    EXPECT_EQ(IntToHexStr(bytes, 2), "01ab");
    EXPECT_EQ(IntToHexStr(bytes, 0), "");
    EXPECT_EQ(IntToHexStr(bytes, -1), "");
    EXPECT_EQ(IntToHexStr(uint8_t(0x0F)), "0f");
    EXPECT_EQ(IntToHexStr(uint8_t(0xA0)), "a0");

    // The digit count is a minimum: 0x12345 with 2 keeps all five digits, and zero or negative
    // counts still give one.
    const struct
    {
        uint32_t value;
        int digits;
        const char* text;
    } cases[] = {
        {10, 4, "000A"}, {0x12345, 2, "12345"},        {0, 0, "0"}, {0, -3, "0"},
        {255, 2, "FF"},  {0xFFFFFFFFu, 8, "FFFFFFFF"}, {1, 1, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumToHexStr(c.value, c.digits), c.text) << c.value;
    // Padding stops at 32 characters however many are asked for.
    EXPECT_EQ(NumToHexStr(1, 40).size(), 32u);
}

TEST(TextHex, ParsingIsLenientAndRoundTrips)
{
    // Parsing never fails: a "g" counts as 1 in its place, so "12g" becomes 0x121. Callers that
    // must reject such text need IsHexStr, which also accepts the empty string.
    const struct
    {
        const char* text;
        uint32_t value;
        bool isHex;
    } cases[] = {
        {"1A", 26, true},
        {"1a", 26, true},
        {"", 0, true},
        {"G", 1, false},
        {"12g", 0x121, false},
        {"FFFFFFFF", 0xFFFFFFFFu, true},
        {"123456789", 0x23456789u, true}, // only the last eight digits count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexStrToNum(c.text), c.value) << c.text;
        EXPECT_EQ(IsHexStr(c.text), c.isHex) << c.text;
    }
    for (uint32_t v : {0u, 0x00FF8000u, 0x80000000u, 0xDEADBEEFu})
        EXPECT_EQ(HexStrToNum(NumToHexStr(v, 8)), v);
}

TEST(TextHex, ColourCodes)
{
    // TBpp32 takes blue, green, red, alpha, whereas the code text runs red, green, blue. Alpha is
    // not written.
    EXPECT_EQ(ColorToCode(TBpp32(0, 128, 255, 128)), "#FF8000");
    EXPECT_EQ(ColorToCode(TBpp32(0x0A, 0x0B, 0x0C, 0)), "#0C0B0A");

    const TBpp32 orange(0, 128, 255, 255);
    const TBpp32 black(0, 0, 0, 255);
    // With seven characters the first is skipped whatever it is, so "Xff8000" works. Other
    // lengths, and digits that are not hex, give opaque black rather than an error.
    const struct
    {
        const char* text;
        TBpp32 colour;
    } cases[] = {
        {"#ff8000", orange}, {"ff8000", orange}, {"Xff8000", orange}, {"#FF8000", orange},
        {"#ff80", black},    {"#ff80zz", black}, {"", black},         {"#ff800000", black},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeToColor(c.text).Word(), c.colour.Word()) << c.text;
    // Alpha 9 comes back as 255, because the text does not carry it.
    EXPECT_EQ(CodeToColor(ColorToCode(TBpp32(1, 2, 3, 9))).Word(), TBpp32(1, 2, 3, 255).Word());
}

TEST(TextSplit, FieldsBetweenSeparators)
{
    using V = std::vector<std::string>;
    // Empty fields at the front and in the middle are kept, but the one after a final separator is
    // dropped, so "a b " gives two fields. Empty text gives no fields at all, and an empty
    // separator leaves the text whole.
    const struct
    {
        const char* text;
        const char* sep;
        V fields;
    } cases[] = {
        {"1 2  3", " ", V{"1", "2", "", "3"}},
        {"", " ", V{}},
        {"abc", ",", V{"abc"}},
        {"a b ", " ", V{"a", "b"}},
        {" a", " ", V{"", "a"}},
        {"a::b::", "::", V{"a", "b"}},
        {"a,b", "", V{"a,b"}},
        {"", "", V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text, c.sep), c.fields) << "'" << c.text << "' at '" << c.sep << "'";
}

TEST(TextCase, MapsEveryCharacter)
{
    nstring s = to_nstring("AbC-9z");
    ToLower(s);
    EXPECT_EQ(s, to_nstring("abc-9z"));
    ToHigher(s);
    EXPECT_EQ(s, to_nstring("ABC-9Z"));
}

TEST(TextDates, FieldsAndSeparators)
{
    // Padding goes up to four figures at most, so width 9 still gives "0007". Longer numbers are
    // not cut, and the zeros go in front of a minus sign: "000-5".
    const struct
    {
        int n, width;
        const char* text;
    } figures[] = {
        {7, 4, "0007"}, {12345, 4, "12345"}, {7, 2, "07"}, {-5, 4, "000-5"}, {7, 9, "0007"}, {42, 1, "42"},
    };
    for (const auto& f : figures)
        EXPECT_EQ(FigureString(f.n, f.width), f.text) << f.n << " width " << f.width;

    EXPECT_EQ(DayString(2024, 1, 2), "20240102");
    EXPECT_EQ(DayStringSep(2024, 1, 2, "/"), "2024/01/02");
    EXPECT_EQ(DayStringSep(987, 12, 31, "-"), "0987-12-31");
    EXPECT_EQ(ClockString(9, 5), "0905");
    EXPECT_EQ(ClockStringSep(9, 5), "09:05");
    EXPECT_EQ(ClockString(9, 5, 7), "090507");
    // The given separator stands only before the seconds; hours and minutes keep their colon.
    EXPECT_EQ(ClockStringSep(9, 5, 7, "-"), "09:05-07");
    EXPECT_EQ(ClockStringSep(23, 59, 10, ":"), "23:59:10");
}

TEST(TextDates, LocalTimeOfAnInstant)
{
    {
        // POSIX zone texts count hours west of Greenwich, so "JST-9" is nine hours ahead of UTC
        // and prints as +09:00.
        ScopedTimeZone tz("JST-9");
        EXPECT_EQ(DayClockString(0), "1970-01-01T09:00:00");
        EXPECT_EQ(ISO8601(0), "1970-01-01T09:00:00+09:00");
    }
    {
        ScopedTimeZone tz("UTC0");
        EXPECT_EQ(DayClockString(86399), "1970-01-01T23:59:59");
        EXPECT_EQ(ISO8601(1700000000), "2023-11-14T22:13:20+00:00");
    }
    {
        ScopedTimeZone tz("EST5");
        // Five hours behind UTC moves the epoch into the previous day and year.
        EXPECT_EQ(ISO8601(0), "1969-12-31T19:00:00-05:00");
    }
    {
        ScopedTimeZone tz("IST-5:30");
        // A zone with a half hour shows that the minutes of the offset are not lost.
        EXPECT_EQ(ISO8601(0), "1970-01-01T05:30:00+05:30");
    }
}

TEST(TextDates, CurrentTimeTexts)
{
    // The clock cannot be predicted, so only the shape is matched; the fixed zone makes the +00:00
    // suffix certain.
    ScopedTimeZone tz("UTC0");
    EXPECT_TRUE(std::regex_match(LocalDayString(), std::regex("[0-9]{8}")));
    EXPECT_TRUE(std::regex_match(LocalDayStringSep("."), std::regex("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}")));
    EXPECT_TRUE(std::regex_match(LocalClockString2(), std::regex("[0-9]{4}")));
    EXPECT_TRUE(std::regex_match(LocalClockString2Sep(), std::regex("[0-9]{2}:[0-9]{2}")));
    EXPECT_TRUE(std::regex_match(LocalClockString3(), std::regex("[0-9]{6}")));
    EXPECT_TRUE(std::regex_match(LocalClockString3Sep("-"), std::regex("[0-9]{2}:[0-9]{2}-[0-9]{2}")));
    EXPECT_TRUE(std::regex_match(ISO8601(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\+00:00")));
}

TEST(TextUtf, NativeAndUtf8)
{
    const std::string hiragana = "\xE3\x81\x82";
#if VESK_QT
    // Encoding stops at an embedded NUL, yet decoding two lines below keeps it. Text with a NUL
    // therefore does not survive a round trip.
    EXPECT_EQ(unicode_to_utf8(std::wstring(L"a\0b", 3)), "a");
    EXPECT_EQ(utf8_to_unicode(hiragana), std::wstring(1, wchar_t(0x3042)));
    EXPECT_EQ(utf8_to_unicode(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(utf8_to_unicode("a\xFF"), std::wstring(L"a\xFFFD"));

    // Surrogates, values above U+10FFFF and negative values are not scalar values.
    std::wstring bad{L'a', wchar_t(0xD800), wchar_t(0x110000), wchar_t(-1), wchar_t(0x1F600)};
    // Each of the three bad values turns into its own U+FFFD (EF BF BD), and the valid U+1F600
    // after them is still encoded in four bytes.
    EXPECT_EQ(unicode_to_utf8(bad), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80");

    std::wstring mixed{L'x', wchar_t(0xE9), wchar_t(0x3042), wchar_t(0x1F600)};
    EXPECT_EQ(utf8_to_nstring(nstring_to_utf8(mixed)), mixed);
    EXPECT_EQ(to_nstring("\xC3\xA9"), std::wstring(1, wchar_t(0xE9)));

    // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
    std::u16string u16{u'a', char16_t(0xD83D), char16_t(0xDE00)};
    EXPECT_EQ(utf16_to_utf8(u16), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8_to_utf16("a\xF0\x9F\x98\x80"), u16);
#else
    // The native string is UTF-8 already; the wide and 16-bit forms are not available here.
    EXPECT_EQ(to_nstring(hiragana), hiragana);
    EXPECT_EQ(utf8_to_nstring(hiragana), hiragana);
    EXPECT_EQ(nstring_to_utf8(hiragana), hiragana);
    EXPECT_EQ(unicode_to_utf8(L"a"), "");
    EXPECT_EQ(utf8_to_unicode("a"), L"");
    EXPECT_EQ(utf16_to_utf8(u"a"), "");
    EXPECT_EQ(utf8_to_utf16("a"), u"");
#endif
}
