/*
 * Computes gradient noise by hashing the eight corners of the lattice cell around a point and
 * blending their gradients. Perlin splits each coordinate into a cell number and an offset, chains
 * table lookups to get one hash per corner, lets Grad turn hash and offset into a corner value,
 * and merges the eight values with Lerp along x, then y, then z. OctavePerlin sums such values at
 * doubling frequencies and divides by the summed weights. Nothing is written outside local
 * variables, so a result depends only on the arguments and the table.
 */
#include "vesk/draw/perlin.h"

#include <cmath>
#include <limits>

namespace vesk {

// clang-format off
#define VESK_PERLIN_PERMUTATION \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, \
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148, \
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, \
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, \
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, \
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, \
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, \
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, \
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, \
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, \
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, \
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, \
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, \
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, \
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, \
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180
// clang-format on

const int PerlinsPermuration[512] = {VESK_PERLIN_PERMUTATION, VESK_PERLIN_PERMUTATION};

#undef VESK_PERLIN_PERMUTATION

namespace {

double Fade(double t)
{
    // 6t^5 - 15t^4 + 10t^3 has zero first and second derivatives at 0 and 1, so neighbouring cells
    // join without visible creases. Fade(0.5) = 0.125 * (0.5 * -12 + 10) = 0.5.
    return t * t * t * (t * (t * 6 - 15) + 10);
}

double Lerp(double a, double b, double t)
{
    return a + t * (b - a);
}

// The dot product of (x, y, z) with one of the 12 cube-edge directions picked by the low four bits.
double Grad(int hash, double x, double y, double z)
{
    // Sixteen hash values share twelve directions, which avoids a division by 12: 0xC, 0xD, 0xE
    // and 0xF repeat cases 0x0, 0x9, 0x1 and 0xB.
    switch (hash & 15) {
    case 0x0:
        return x + y;
    case 0x1:
        return -x + y;
    case 0x2:
        return x - y;
    case 0x3:
        return -x - y;
    case 0x4:
        return x + z;
    case 0x5:
        return -x + z;
    case 0x6:
        return x - z;
    case 0x7:
        return -x - z;
    case 0x8:
        return y + z;
    case 0x9:
        return -y + z;
    case 0xA:
        return y - z;
    case 0xB:
        return -y - z;
    case 0xC:
        return y + x;
    case 0xD:
        return -y + z;
    case 0xE:
        return y - x;
    default:
        return -y - z;
    }
}

// The low eight bits of the truncated coordinate t (an integral value), also beyond the range of int;
// 0 for values that are not finite.
int LowByte(double t)
{
    if (!std::isfinite(t)) return 0;
    // fmod comes before the cast because converting a double outside the range of int is
    // undefined. The mask then brings negative remainders into range: 300 gives 44, and -3 gives
    // 253.
    return static_cast<int>(std::fmod(t, 256.0)) & 255;
}

} // namespace

double Perlin(double x, double y, double z, int repeat, const int* perm)
{
    const int* p = perm ? perm : PerlinsPermuration;
    double v[3] = {x, y, z};
    int cell[3];
    double frac[3];
    for (int k = 0; k < 3; ++k) {
        if (repeat > 0) {
            const double t = std::trunc(v[k]);
            // Removes whole periods from the integral part and leaves the fraction alone. With
            // repeat 4, 9.25 becomes 9.25 - (9 - 1) = 1.25.
            v[k] = v[k] - (t - std::fmod(t, repeat));
        }
        const double t = std::trunc(v[k]);
        cell[k] = LowByte(t);
        // An infinite or NaN coordinate gets cell 0 from LowByte but a NaN offset here, so the
        // table is still indexed within bounds and the result is NaN.
        frac[k] = v[k] - t;
    }
    // With a period, the last cell's neighbour is cell 0 again: for repeat 4, cell 3 is followed
    // by 0. Without one, 255 goes to 256, and the largest index is 255 + 256 = 511, which is why
    // the table must hold its 256 values twice.
    auto inc = [repeat](int i) { return repeat > 0 ? (i + 1) % repeat : i + 1; };
    // Table entries are masked so that a caller's table with values beyond 0 ... 255 cannot index out.
    auto at = [p](int i) { return p[i] & 255; };
    const int xi = cell[0], yi = cell[1], zi = cell[2];
    const int xj = inc(xi), yj = inc(yi), zj = inc(zi);
    // The three letters stand for x, y and z in that order; a is the cell's near side and b the
    // next cell along that axis.
    const int aaa = at(at(at(xi) + yi) + zi);
    const int aba = at(at(at(xi) + yj) + zi);
    const int aab = at(at(at(xi) + yi) + zj);
    const int abb = at(at(at(xi) + yj) + zj);
    const int baa = at(at(at(xj) + yi) + zi);
    const int bba = at(at(at(xj) + yj) + zi);
    const int bab = at(at(at(xj) + yi) + zj);
    const int bbb = at(at(at(xj) + yj) + zj);
    const double xf = frac[0], yf = frac[1], zf = frac[2];
    const double u = Fade(xf), w = Fade(zf);
    const double vv = Fade(yf);
    // Each corner takes the offset measured from itself, hence the - 1 on axes where it lies on
    // the far side. On a lattice point the offsets and blend weights are all 0, so only corner aaa
    // counts, and its gradient value is 0.
    double x1 = Lerp(Grad(aaa, xf, yf, zf), Grad(baa, xf - 1, yf, zf), u);
    double x2 = Lerp(Grad(aba, xf, yf - 1, zf), Grad(bba, xf - 1, yf - 1, zf), u);
    const double y1 = Lerp(x1, x2, vv);
    x1 = Lerp(Grad(aab, xf, yf, zf - 1), Grad(bab, xf - 1, yf, zf - 1), u);
    x2 = Lerp(Grad(abb, xf, yf - 1, zf - 1), Grad(bbb, xf - 1, yf - 1, zf - 1), u);
    const double y2 = Lerp(x1, x2, vv);
    return (Lerp(y1, y2, w) + 1) * 0.5;
}

double OctavePerlin(double x, double y, double z, int octaves, double persistence, int repeat,
                    const int* perm)
{
    if (octaves <= 0) return std::numeric_limits<double>::quiet_NaN();
    double total = 0;
    double frequency = 1;
    double amplitude = 1;
    double weight = 0;
    for (int i = 0; i < octaves; ++i) {
        // The same repeat is used at the doubled coordinates, so higher octaves repeat more often
        // within the period and the sum still tiles with it.
        total += Perlin(x * frequency, y * frequency, z * frequency, repeat, perm) * amplitude;
        weight += amplitude;
        amplitude *= persistence;
        frequency *= 2;
    }
    // Dividing by the summed amplitudes keeps the range of a single noise value. Three octaves at
    // persistence 0.5 weigh 1, 0.5 and 0.25 and are divided by 1.75.
    return total / weight;
}

} // namespace vesk
