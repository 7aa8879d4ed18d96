// Numeric helpers used throughout the library: byte order, character codes, length units at a
// resolution, 1-bit row sizes, modulo and alignment tests, random numbers (seeded and hash-based),
// angles, opacity conversions, a table of rounded reciprocals and the display profile path.
#pragma once

#include "vesk/core/base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// Byte order. BSWAP reverses a 2- or 4-byte value in place (other sizes are left alone); ESWAP does so
// only when the flag is set, so readers of big-endian files pass "file is big-endian".
void BSWAP(void* p, int size);
void BSWAP(uint16_t* p);
void BSWAP(uint32_t* p);
void BSWAP(int32_t* p);
void ESWAP(uint16_t* p, bool swap);
void ESWAP(uint32_t* p, bool swap);
void ESWAP(int32_t* p, bool swap);

// Four-character codes: the little-endian reading of the bytes a, b (, c, d).
uint16_t Char2WORD(char a, char b);
uint32_t Char2DWORD(char a, char b, char c, char d);

// Lengths and pixels at a resolution r in dots per inch. The pixel-to-length conversions give 0 for r = 0;
// the truncating forms clamp to the int range (NaN gives 0).
double Inch2Pixel(double x, int r);
int Inch2PixelI(double x, int r);
double Cm2Pixel(double x, int r);
int Cm2PixelI(double x, int r);
double Mm2Pixel(double x, int r);
double Pixel2Inch(double p, int r);
double Pixel2Cm(double p, int r);
double Pixel2Mm(double p, int r);
double Inch2Cm(double x);
double Cm2Inch(double x);
// Dots per inch to pixels per metre and back, rounded half away from zero.
int dpi2PPM(int r);
int PPM2dpi(int m);

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3) and clamps to the int range; NaN gives 0.
int NRoundHalfAway(double x);

// Row of a 1-bit image of width pixels: stride in bytes (a multiple of 4, resp. 2) and the unused bits
// at the end of the row's last 32-bit (resp. 16-bit) word.
void AlignLineDWORD(int width, int& stride, int& pad);
void AlignLineWORD(int width, int& stride, int& pad);

// a mod m in [0, m), also for negative a; 0 when m is 0.
uint32_t IMod32(int a, uint32_t m);
// At most one bit set (0 counts).
bool PowerOfTwo32(uint32_t x);
// Multiples of the 128-pixel tile size.
bool MTA_Aligned(int a);
bool MTA_Aligned(int a, int b);

// 256 entries: 0, then (65536 + k / 2) / k. Made on the first call, kept until FreeDivideTable_8;
// null when it cannot be allocated.
const uint32_t* GetDivideTable_8();
void FreeDivideTable_8();

// Random numbers of the C library's generator. While an NRandomGuard is alive, the constructing thread
// draws from a generator of its own, seeded by the guard, so that patterns drawn there repeat whatever
// other threads do; NRandSeed on that thread then reseeds its own generator.
void NRandSeed(unsigned long seed);
int NRand(); // 0 ... 2147483647
int NRandMax();
double FRand();                   // NRand() / 2147483647.0, both ends included
double FRand(double a, double b); // (b - a) * FRand() + a
// Bell-shaped value: 48 uniform draws centred and summed; close to normal with this mean and deviation.
double GRand(double mean, double deviation);

class NRandomGuard
{
public:
    explicit NRandomGuard(unsigned long seed);
    ~NRandomGuard();
    NRandomGuard(const NRandomGuard&) = delete;
    NRandomGuard& operator=(const NRandomGuard&) = delete;
};

// Hash-based values: the same key always gives the same value, independent of the generator above.
uint32_t N_murmur3_32(const void* data, size_t length, uint32_t seed);
uint32_t NRandHash(uint64_t key, uint32_t seed = 0);
int NRandHashPosi(uint64_t key, uint32_t seed = 0); // top bit cleared
double FRandHash(uint64_t key, uint32_t seed = 0);  // divided by 4294967295.0

// Weighted choice: Index(r) picks index j with a share of the r values proportional to weight j.
class CRandWeight
{
public:
    void Clear();
    void Add(uint32_t weight);
    int Index(uint32_t r) const;
    size_t Count() const { return weights_.size(); }

private:
    std::vector<uint32_t> weights_;
};

// atan2 with exact results on the axes: 0 for (0, 0), +-pi/2 for x = 0.
double Atan3(double y, double x);
double Rad(double degrees);
double Deg(double radians);
double RadByIndex(int i, int n); // angle of the i-th of n equal divisions
// Snaps to a whole or half value: fraction below .25 down, above .75 up, otherwise .5; sign kept.
double AlignOfsHalf(double v);
// Opacity 0-255 to percent and back, rounded half away from zero and clamped.
int ToAlpha100(int a);
int ToAlpha255(int p);

void* NMemSet(void* p, int value, unsigned long n);
void* NMemCpy(void* dst, const void* src, unsigned long n);

// The monitor's colour profile path, set by the Qt glue and read by the canvas and the readers.
void NSetDisplayProfilePath(const nstring& path);
nstring NDisplayProfilePath();
void NSetDisplayProfilePathAuto();

} // namespace vesk
