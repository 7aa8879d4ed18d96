// Text helpers: native string <-> UTF-8, number and boolean text for XML attributes and settings,
// hexadecimal text and colour codes, splitting, and the date and clock texts of documents and file names.
//
// Narrow strings are UTF-8; number, boolean, hexadecimal and date texts are ASCII and do not depend on
// the process locale. In the Qt-free build the native string is UTF-8 already, so the wide and 16-bit
// conversions there return empty strings.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"

namespace vesk {

// Appends one code point as UTF-8, in both builds; the caller keeps it a valid scalar value.
void AppendUtf8(std::string& out, uint32_t c);

// Invalid code points become U+FFFD; the result ends at the first NUL of the input.
std::string unicode_to_utf8(const std::wstring& text);
// Malformed sequences become U+FFFD; embedded NULs are kept.
std::wstring utf8_to_unicode(const std::string& text);
std::string utf16_to_utf8(const std::u16string& text);
std::u16string utf8_to_utf16(const std::string& text);

std::string nstring_to_utf8(const nstring& text);
nstring utf8_to_nstring(const std::string& text);
// Narrow input is always taken as UTF-8.
nstring to_nstring(const std::string& text);

std::string IntToString(int value);
// Attribute text to a 32-bit integer: an optional "+" or "-" and decimal digits over the whole text, the
// value inside the 32-bit range. Empty text gives 0 (StrToIntDef: fallback); anything else that is not of
// this form throws boost::bad_lexical_cast, so that readers can abandon the element they were reading.
int32_t StrToInt(const std::string& text);
int32_t StrToIntDef(const std::string& text, int32_t fallback);
// Default stream formatting: 6 significant digits, exponent form for large or small magnitudes.
std::string DoubleToString(double value);
// Fixed point with at most digits decimals, fewer when a shorter form is exact; a fraction below
// 10^-(digits+1) is dropped. A negative digits writes the integer part only.
std::string DoubleToString(double value, int digits);
nstring IntToStringN(int value);
// 17 significant digits (6 in the Qt-free build).
nstring DoubleToStringN(double value);
nstring DoubleToStringN(double value, int digits);

std::string BoolToString(bool flag);
bool ToBool(const std::string& text);                // exactly "true"
bool ToBool(const std::string& text, bool fallback); // "true", "false", else fallback

std::string IntToHexStr(uint8_t byte);                     // two lowercase digits
std::string IntToHexStr(const void* data, int64_t length); // two lowercase digits per byte
// Uppercase, zero-padded to digits (at most 32); never cut.
std::string NumToHexStr(uint32_t value, int digits);
bool IsHexStr(const std::string& text); // the empty text counts as hexadecimal
// Lenient: non-hex characters count as 1 and only the last 8 characters matter.
uint32_t HexStrToNum(const std::string& text);
std::string ColorToCode(const TBpp32& color); // "#RRGGBB", alpha not written
// "#RRGGBB" or "RRGGBB" (any first character of seven is dropped); anything else gives opaque black.
TBpp32 CodeToColor(const std::string& text);

// Case mapping through the C library for the current locale (byte by byte in the Qt-free build).
void ToLower(nstring& text);
void ToHigher(nstring& text);

// Fields between separators; no empty last field after a trailing separator; an empty text gives no
// fields and an empty separator gives the whole text as one field.
std::vector<std::string> Split(const std::string& text, const std::string& separator);

// n with zeros in front up to width (widths above 4 act as 4).
std::string FigureString(int n, int width);
std::string DayString(int year, int month, int day);                                  // yyyymmdd
std::string DayStringSep(int year, int month, int day, const std::string& separator); // yyyy-mm-dd
std::string ClockString(int hour, int minute);                                        // hhmm
std::string ClockStringSep(int hour, int minute);                                     // hh:mm
std::string ClockString(int hour, int minute, int second);                            // hhmmss
// hh:mm<separator>ss
std::string ClockStringSep(int hour, int minute, int second, const std::string& separator);
// Local time of t (seconds since the Unix epoch) as yyyy-mm-ddThh:mm:ss.
std::string DayClockString(int64_t t);
std::string LocalDayString();
std::string LocalDayStringSep(const std::string& separator);
std::string LocalClockString2();
std::string LocalClockString2Sep();
std::string LocalClockString3();
std::string LocalClockString3Sep(const std::string& separator);
// Local date and time followed by the local offset from UTC, e.g. 2024-03-01T10:20:30+09:00.
std::string ISO8601();
std::string ISO8601(int64_t t);

} // namespace vesk
