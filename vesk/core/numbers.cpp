#include "vesk/core/numbers.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vesk {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Truncation toward zero that cannot hit undefined behaviour on NaN or out-of-range values.
int ClampTrunc(double x)
{
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT_MAX;
    if (x <= -2147483648.0) return INT_MIN;
    return int(x);
}

} // namespace

void BSWAP(void* p, int size)
{
    auto* b = static_cast<uint8_t*>(p);
    if (size == 2) {
        std::swap(b[0], b[1]);
    } else if (size == 4) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
}

void BSWAP(uint16_t* p)
{
    *p = uint16_t((*p >> 8) | (*p << 8));
}
void BSWAP(uint32_t* p)
{
    *p = __builtin_bswap32(*p);
}
void BSWAP(int32_t* p)
{
    *p = int32_t(__builtin_bswap32(uint32_t(*p)));
}

void ESWAP(uint16_t* p, bool swap)
{
    if (swap) BSWAP(p);
}

void ESWAP(uint32_t* p, bool swap)
{
    if (swap) BSWAP(p);
}

void ESWAP(int32_t* p, bool swap)
{
    if (swap) BSWAP(p);
}

uint16_t Char2WORD(char a, char b)
{
    return uint16_t(uint8_t(a) | (uint8_t(b) << 8));
}

uint32_t Char2DWORD(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

double Inch2Pixel(double x, int r)
{
    return x * r;
}
int Inch2PixelI(double x, int r)
{
    return ClampTrunc(x * r);
}
double Cm2Pixel(double x, int r)
{
    return x * r / 2.54;
}
int Cm2PixelI(double x, int r)
{
    return ClampTrunc(x * r / 2.54);
}
double Mm2Pixel(double x, int r)
{
    return x * r / 25.4;
}
double Pixel2Inch(double p, int r)
{
    return r == 0 ? 0.0 : p / r;
}
double Pixel2Cm(double p, int r)
{
    return r == 0 ? 0.0 : p * 2.54 / r;
}
double Pixel2Mm(double p, int r)
{
    return r == 0 ? 0.0 : p * 25.4 / r;
}
double Inch2Cm(double x)
{
    return x * 2.54;
}
double Cm2Inch(double x)
{
    return x / 2.54;
}

int NRoundHalfAway(double x)
{
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    double r = t;
    if (std::fabs(x - t) >= 0.5) r = x >= 0 ? t + 1 : t - 1;
    return ClampTrunc(r);
}

int dpi2PPM(int r)
{
    return NRoundHalfAway(double(r) * 100 / 2.54);
}
int PPM2dpi(int m)
{
    return NRoundHalfAway(double(m) * 2.54 / 100);
}

void AlignLineDWORD(int width, int& stride, int& pad)
{
    const int64_t w = width < 0 ? 0 : width;
    pad = w % 32 == 0 ? 0 : int(32 - w % 32);
    stride = int(((w + 7) / 8 + 3) / 4 * 4);
}

void AlignLineWORD(int width, int& stride, int& pad)
{
    const int64_t w = width < 0 ? 0 : width;
    pad = w % 16 == 0 ? 0 : int(16 - w % 16);
    stride = int(((w + 7) / 8 + 1) / 2 * 2);
}

uint32_t IMod32(int a, uint32_t m)
{
    if (m == 0) return 0;
    if (a >= 0) return uint32_t(a) % m;
    const uint32_t r = uint32_t(-int64_t(a)) % m;
    return r == 0 ? 0 : m - r;
}

bool PowerOfTwo32(uint32_t x)
{
    return (x & (x - 1)) == 0;
}

bool MTA_Aligned(int a)
{
    return a % 128 == 0;
}
bool MTA_Aligned(int a, int b)
{
    return a % 128 == 0 && b % 128 == 0;
}

uint32_t* gDivideTable_8 = nullptr;

namespace {
std::mutex& DivideTableMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

const uint32_t* GetDivideTable_8()
{
    std::lock_guard<std::mutex> lock(DivideTableMutex());
    if (!gDivideTable_8) {
        auto* t = static_cast<uint32_t*>(std::malloc(256 * sizeof(uint32_t)));
        if (!t) return nullptr;
        t[0] = 0;
        for (uint32_t k = 1; k < 256; ++k)
            t[k] = (65536 + k / 2) / k;
        gDivideTable_8 = t;
    }
    return gDivideTable_8;
}

void FreeDivideTable_8()
{
    std::lock_guard<std::mutex> lock(DivideTableMutex());
    std::free(gDivideTable_8);
    gDivideTable_8 = nullptr;
}

// The thread-own generator is glibc's reentrant form of the same generator that rand() uses, so a guarded
// sequence is exactly the one srand(seed) would start.
namespace {

struct TThreadRand
{
    int depth = 0;
    random_data state{};
    char buffer[128]{};
    bool ready = false;

    void Seed(unsigned seed)
    {
        if (!ready) {
            initstate_r(seed, buffer, sizeof(buffer), &state);
            ready = true;
        }
        srandom_r(seed, &state);
    }
};

thread_local TThreadRand tRand;

} // namespace

void NRandSeed(unsigned long seed)
{
    if (tRand.depth > 0)
        tRand.Seed(unsigned(seed));
    else
        std::srand(unsigned(seed));
}

int NRand()
{
    if (tRand.depth > 0) {
        int32_t v = 0;
        random_r(&tRand.state, &v);
        return v;
    }
    return std::rand();
}

int NRandMax()
{
    return 2147483647;
}

double FRand()
{
    return NRand() / 2147483647.0;
}
double FRand(double a, double b)
{
    return (b - a) * FRand() + a;
}

double GRand(double mean, double deviation)
{
    double c = 0;
    for (int i = 0; i < 48; ++i) {
        c += NRand() / 2147483647.0;
        c -= 0.5;
    }
    return mean + c * deviation * 0.5;
}

NRandomGuard::NRandomGuard(unsigned long seed)
{
    tRand.Seed(unsigned(seed));
    ++tRand.depth;
}

NRandomGuard::~NRandomGuard()
{
    --tRand.depth;
}

namespace {

inline uint32_t Rotl32(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

inline uint32_t MurmurMix(uint32_t k)
{
    k *= 0xCC9E2D51u;
    k = Rotl32(k, 15);
    return k * 0x1B873593u;
}

inline uint32_t MurmurFinal(uint32_t h, uint32_t length)
{
    h ^= length;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

inline uint32_t MurmurBlock(uint32_t h, uint32_t k)
{
    h ^= MurmurMix(k);
    h = Rotl32(h, 13);
    return h * 5 + 0xE6546B64u;
}

} // namespace

uint32_t N_murmur3_32(const void* data, size_t length, uint32_t seed)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t h = seed;
    const size_t blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i, p += 4)
        h = MurmurBlock(h,
                        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= uint32_t(p[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(p[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= p[0];
        h ^= MurmurMix(k);
    }
    // The published function mixes in the length as 32 bits.
    return MurmurFinal(h, uint32_t(length));
}

uint32_t NRandHash(uint64_t key, uint32_t seed)
{
    uint32_t h = MurmurBlock(seed, uint32_t(key));
    h = MurmurBlock(h, uint32_t(key >> 32));
    return MurmurFinal(h, 8);
}

int NRandHashPosi(uint64_t key, uint32_t seed)
{
    return int(NRandHash(key, seed) & 0x7FFFFFFFu);
}
double FRandHash(uint64_t key, uint32_t seed)
{
    return NRandHash(key, seed) / 4294967295.0;
}

void CRandWeight::Clear()
{
    weights_.clear();
}
void CRandWeight::Add(uint32_t weight)
{
    weights_.push_back(weight);
}

int CRandWeight::Index(uint32_t r) const
{
    if (weights_.empty()) return 0;
    uint32_t total = 0;
    for (uint32_t w : weights_)
        total += w;
    if (total == 0) return 0;
    const uint32_t v = r % total;
    uint64_t lo = 0;
    for (size_t j = 0; j < weights_.size(); ++j) {
        const uint64_t hi = lo + weights_[j];
        if (lo <= v && v < hi) return int(j);
        lo = hi;
    }
    return 0;
}

double Atan3(double y, double x)
{
    if (x == 0) {
        if (y > 0) return kPi / 2;
        if (y < 0) return -kPi / 2;
        if (y == 0) return 0;
    }
    return std::atan2(y, x);
}

double Rad(double degrees)
{
    return degrees / 360 * 2 * kPi;
}
double Deg(double radians)
{
    return radians / (2 * kPi) * 360;
}
double RadByIndex(int i, int n)
{
    return i * (2 * kPi) / n;
}

double AlignOfsHalf(double v)
{
    const double m = std::fabs(v);
    const double t = std::trunc(m);
    const double f = m - t;
    double r;
    if (f < 0.25)
        r = t;
    else if (f > 0.75)
        r = t + 1;
    else
        r = t + 0.5;
    return v < 0 ? -r : r;
}

int ToAlpha100(int a)
{
    const int r = NRoundHalfAway(double(a) * 100 / 255);
    return r < 0 ? 0 : r > 100 ? 100 : r;
}

int ToAlpha255(int p)
{
    const int r = NRoundHalfAway(double(p) * 255 / 100);
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

void* NMemSet(void* p, int value, unsigned long n)
{
    return std::memset(p, value, n);
}
void* NMemCpy(void* dst, const void* src, unsigned long n)
{
    return std::memcpy(dst, src, n);
}

namespace {

// Set from the UI thread, read from canvas and reader threads.
struct TProfilePath
{
    NMutex mutex;
    nstring path;
};

TProfilePath& ProfilePath()
{
    static TProfilePath p;
    return p;
}

} // namespace

void NSetDisplayProfilePath(const nstring& path)
{
    TProfilePath& p = ProfilePath();
    std::lock_guard<NMutex> lock(p.mutex);
    p.path = path;
}

nstring NDisplayProfilePath()
{
    TProfilePath& p = ProfilePath();
    std::lock_guard<NMutex> lock(p.mutex);
    return p.path;
}

void NSetDisplayProfilePathAuto() {}

} // namespace vesk
