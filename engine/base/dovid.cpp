/*
 * Small numeric and drawing helpers around the shared UI magnification, which SetUIMag keeps in
 * range and the Mag functions and ApplyUIMag read back. The rest are rules that work on their
 * arguments: drag rectangles, merge types, pen tilt and the choice of tile-wise refresh.
 */
#include "engine/base/dovid.h"

#include <algorithm>
#include <cmath>

#include "vesk/core/numbers.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/image/image32.h"
#include "vesk/transform/resample.h"

namespace vesk {

namespace {

constexpr double kPi = 3.14159265358979323846;

int Doublings(int n, double m)
{
    // The tests add up: n = 3 gives 12 at m = 5 and 24 from m = 8 on.
    if (m >= 2) n *= 2;
    if (m >= 4) n *= 2;
    if (m >= 8) n *= 2;
    return n;
}

// ceil of a scaled size, kept inside int.
int CeilInt(double v)
{
    const double c = std::ceil(v);
    // The comparison is negated so that a NaN also ends here and never reaches the int conversion.
    if (!(c > -2147483648.0)) return INT32_MIN;
    if (!(c < 2147483647.0)) return INT32_MAX;
    return int(c);
}

} // namespace

void CDovid::SetUIMag(double m)
{
    // A NaN is no magnification at all.
    if (!(m >= 0.1)) m = std::isnan(m) ? 1.0 : 0.1;
    g_uiMag.store(std::min(m, 3.0), std::memory_order_relaxed);
}

void CDovid::ForceResolution(int& w, int& h)
{
    w = std::clamp(w, 1, kMaxResolution);
    h = std::clamp(h, 1, kMaxResolution);
}

void CDovid::FixAspect(double& a, double& b)
{
    // (-30, 10) becomes (-30, 30), and (0, 5) becomes (-5, 5).
    if (std::fabs(a) > std::fabs(b))
        b = b > 0 ? std::fabs(a) : -std::fabs(a);
    else
        a = a > 0 ? std::fabs(b) : -std::fabs(b);
}

void CDovid::AlignDrag(double& x, double& y, double& w, double& h)
{
    if (w < 0) {
        // The origin moves before the sign is flipped: x = 50, w = -20 becomes x = 30, w = 20.
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
}

void CDovid::DrawInsertLine(CImage32* image, int x, int y, int w, TBpp32 color)
{
    if (!image) return;
    image->Fill(x, y - 2, w, 4, color, 192);
    const struct
    {
        int above, below;
        uint8_t alpha;
    } rims[] = {{y - 3, y + 2, 128}, {y - 4, y + 3, 64}, {y - 5, y + 4, 48}};
    // The core fills rows y - 2 to y + 1; each pair of rims adds a fainter row on both sides, ten
    // rows in all.
    for (const auto& rim : rims) {
        image->Fill(x, rim.above, w, 1, color, rim.alpha);
        image->Fill(x, rim.below, w, 1, color, rim.alpha);
    }
}

int CDovid::MagInt(int n)
{
    return CeilInt(n * UIMag());
}

int CDovid::MagInt(int n, double s)
{
    return CeilInt(n * UIMag() * s);
}

double CDovid::MagDouble(double x)
{
    return x * UIMag();
}

double CDovid::MagDouble(double x, double s)
{
    return x * UIMag() * s;
}

int CDovid::MagShift(int n)
{
    return Doublings(n, UIMag());
}

int CDovid::MagShift(int n, double s)
{
    return Doublings(n, UIMag() * s);
}

int CDovid::MagLineWidth()
{
    return std::max(1, int(UIMag()));
}

bool CDovid::ApplyUIMag(CImage32* image, double s)
{
    const double m = UIMag();
    // Both factors must be 1: m = 2 with s = 0.5 still resamples.
    if (!image || (s == 1.0 && m == 1.0)) return true;
    int w = CeilInt(image->Width() * m * s);
    int h = CeilInt(image->Height() * m * s);
    ForceResolution(w, h);
    CImage32 scaled;
    if (!scaled.Resize(w, h)) return false;
    if (!Resample(&scaled, image, 0, 0, w, h, StretchAverage)) return false;
    return image->Copy(scaled);
}

bool CDovid::UseUpdateDirty(const CDirtyRect* dirty, bool wanted)
{
    const bool on = UpdateDirty();
    if (!(wanted && on)) return on;
    if (!dirty) return false;
    const NRECT r = dirty->GetRectMin();
    // Widened before multiplying so the area cannot overflow int.
    if (int64_t(r.width) * int64_t(r.height) < 16384) return false;
    return dirty->RectsSumPercent() <= 50;
}

int CDovid::MergeType(bool clipping, bool masking, bool clipBase)
{
    // The order sets the priority: clipBase beats masking, which beats clipping.
    if (clipBase) return MERGE_CLIP_BASE;
    if (masking) return MERGE_MASKING;
    if (clipping) return MERGE_CLIPPING;
    return MERGE_NORMAL;
}

void CDovid::TiltToAzimuthAltitudeQt(int tiltX, int tiltY, double& azimuth, double& altitude)
{
    const double sx = std::sin(Rad(tiltX));
    const double sy = std::sin(Rad(tiltY));
    double a = Atan3(sy, sx) / (2 * kPi);
    // Wraps into [0, 1) before and after the quarter-turn shift: -0.25 becomes 0.75, then 1.0,
    // then 0.
    if (a < 0) a += 1;
    a += 0.25;
    if (a >= 1) a -= 1;
    azimuth = a;
    const double sum = sx * sx + sy * sy;
    const double r = sum > 0 ? std::sqrt(sum) : 0.0;
    // Tilts of 30 and 0 give r = 0.5 and an altitude of 2/3. Tilts of 60 and 60 give r of about
    // 1.22, which must be capped at 1 because acos is undefined beyond it.
    altitude = std::min(1.0, std::acos(std::min(1.0, r)) / (kPi / 2));
}

} // namespace vesk
