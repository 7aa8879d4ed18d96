// The rulers along the top and the left of the canvas: scale images with ticks and labels in centimetres,
// inches or pixels of the document, rebuilt on a whole redraw, and the shown images, which add the pointer
// marker whenever the pointer moves.
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/numbers.h"
#include "vesk/core/saturate.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image_blit.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/line_draw.h"
#include "vesk/text/drawn_text.h"
#include "vesk/text/text_render.h"

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace vesk {

namespace {

// Labels need the toolkit's fonts, which exist only under a GUI application (a windowless program, such as
// a test of the redraw, gets the ticks alone).
bool FontsAvailable()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The label spacing of a pixel scale when no font can measure "9999": its width in the default face.
constexpr int kFallbackLabelSpacing = 35;

constexpr TBpp32 kMarkerRed = TBpp32::FromWord(0xFFFF0000u);
constexpr TBpp32 kMarkerLight = TBpp32::FromWord(0xFFE0E0E0u);

// One ruler being drawn: its image, whether it runs along the top, its colour, the client coordinate of
// canvas 0 along it, and the sizes of its ticks.
struct TScale
{
    CDovidViewAux* aux;
    CImage32* image;
    bool horizontal;
    TBpp32 tick;
    double origin;
    int length; // image pixels along the ruler
    int inner;  // the border line the ticks start from
    int width;  // tick width
    int tickLong, tickMiddle, tickShort;
    CTextRender* font;

    // A tick at p (client coordinate along the ruler) of the given length, w pixels wide, centred on p.
    void Tick(int p, int len, int w) const
    {
        const int first = p - w / 2;
        for (int i = 0; i < w; ++i) {
            for (int j = 0; j < len; ++j) {
                const int along = first + i, across = inner - j;
                if (horizontal)
                    image->PixelSetDA(along, across, tick, 255);
                else
                    image->PixelSetDA(across, along, tick, 255);
            }
        }
    }
    bool Inside(int p) const { return p >= 0 && p <= length; }
    // A label beside the tick at p; the horizontal one at offset along the ruler.
    void Label(int p, int n, int offset) const
    {
        font->SetBold(n == 0);
        const nstring text = IntToStringN(n);
        const int m2 = CDovidViewAux::Mag(2);
        if (horizontal)
            aux->DrawRulerString(image, *font, p + offset, m2, tick, text);
        else
            aux->DrawRulerString(image, *font, m2, p + m2, tick, text);
    }
};

// The client position of tick n at step (client pixels per tick), counting away from the origin in dir
// (+1 or -1).
int TickPos(const TScale& s, double n, double step, int dir)
{
    return NFloorInt32(dir * n * step + s.origin);
}

// A centimetre or inch scale: ticks every tenth of a unit of u client pixels, count ticks.
void DrawMetric(const TScale& s, double u, int count, const std::vector<int>& dirs)
{
    const int m4 = CDovidViewAux::Mag(4), m20 = CDovidViewAux::Mag(20), m50 = CDovidViewAux::Mag(50);
    for (const int dir : dirs) {
        std::optional<int> lastTick, lastLabel;
        for (int n = 0; n <= count; ++n) {
            const int p = TickPos(s, n, u / 10, dir);
            if (!s.Inside(p)) continue;
            bool label = n % 10 == 0, tick = true;
            if (u >= m50) {
                tick = n == 0 || n % 100 == 0 || !lastTick || std::abs(p - *lastTick) > m4;
                label = label && tick && (n == 0 || !lastLabel || std::abs(p - *lastLabel) > m20);
            } else {
                CDovidViewAux::DrawRulerMemNum(u, label, tick, n);
            }
            if (!tick) continue;
            const int len = n % 10 == 0 ? s.tickLong : n % 5 == 0 ? s.tickMiddle : s.tickShort;
            s.Tick(p, len, n % 100 == 0 ? 2 * s.width : s.width);
            lastTick = p;
            if (label) {
                s.Label(p, n / 10, CDovidViewAux::Mag(3));
                lastLabel = p;
            }
        }
    }
}

// A pixel scale at zoom z, labels at least q pixels apart for the short ticks to show.
void DrawPixels(const TScale& s, double z, int count, int q, const std::vector<int>& dirs)
{
    const int m30 = CDovidViewAux::Mag(30);
    const bool shortShown = z >= q;
    for (const int dir : dirs) {
        std::optional<int> lastLabel;
        for (int n = 0; n <= count; ++n) {
            const bool isLong = n % 100 == 0, isMiddle = !isLong && n % 10 == 0;
            const bool fits = isLong ? 100 * z >= q : isMiddle ? 10 * z >= q : shortShown;
            if (n % 1000 != 0 && !fits) continue;
            const int p = TickPos(s, n, z, dir);
            if (!s.Inside(p)) continue;
            const int len = isLong ? s.tickLong : isMiddle ? s.tickMiddle : s.tickShort;
            const bool wide = n % 1000 == 0 || (shortShown && n % 10 == 0);
            s.Tick(p, len, wide ? 2 * s.width : s.width);
            if ((!lastLabel || std::abs(p - *lastLabel) > m30) && (!shortShown || n % 5 == 0)) {
                s.Label(p, n, CDovidViewAux::Mag(2));
                lastLabel = p;
            }
        }
    }
}

} // namespace

void CDovidViewAux::SetRulerFont(CTextRender& render)
{
    render.SetFont(L"DejaVu Sans", 0);
    render.SetCharSize(Mag(12));
    render.SetAA(true);
}

void CDovidViewAux::DrawRulerMemNum(double unit, bool& label, bool& tick, int n)
{
    if (unit >= Mag(50)) return;
    // The last threshold the unit falls below wins.
    label = n % 50 == 0;
    tick = n % 10 == 0;
    if (unit < Mag(25)) {
        label = n % 100 == 0;
        tick = n % 50 == 0;
    }
    if (unit < Mag(13)) {
        label = n % 200 == 0;
        tick = n % 100 == 0;
    }
    if (unit < Mag(6)) {
        label = n % 500 == 0;
        tick = n % 250 == 0;
    }
}

void CDovidViewAux::DrawRulerString(CImage32* image, CTextRender& render, int x, int y, TBpp32 color,
                                    const nstring& text)
{
    if (image == nullptr || !FontsAvailable()) return;
    NNoteDrawnText(text);
    CImage8 coverage;
    bool hit = false;
    stringCache->GetString(render, coverage, text, hit);
    if (coverage.Width() <= 0 || coverage.Height() <= 0) return;
    CBltInfo<TBpp32> info(kBltNormal);
    info.color = color;
    Blt(&info, image, x, y, &coverage, 0, 0, coverage.Width(), coverage.Height());
}

void CDovidViewAux::DrawTileLabel(CImage32* image, int x, int y, const nstring& text)
{
    const TCall call(this, "DrawTileLabel");
    if (image == nullptr || text.empty() || !FontsAvailable()) return;
    NNoteDrawnText(text);
    CTextRender render;
    render.SetFont(L"DejaVu Sans", 0);
    render.SetCharSize(CDovid::MagInt(12));
    render.SetAA(true);
    CImage8 coverage;
    bool hit = false;
    stringCache->GetString(render, coverage, text, hit);
    if (coverage.Width() <= 0 || coverage.Height() <= 0) return;
    image->Fill(x - 1, y - 1, coverage.Width() + 2, coverage.Height() + 2, TBpp32::FromWord(0xFFFFFFFFu));
    CBltInfo<TBpp32> info(kBltNormal);
    info.color = TBpp32::FromWord(0xFF404040u);
    Blt(&info, image, x, y, &coverage, 0, 0, coverage.Width(), coverage.Height());
}

void CDovidViewAux::UpdateRuler()
{
    const TCall call(this, "UpdateRuler");
    UpdateRulerMemory();
    UpdateRulerCurrent();
}

void CDovidViewAux::UpdateRulerMemory()
{
    CImage32& h = *rulerImages[0];
    CImage32& v = *rulerImages[1];
    const bool dark = CDovid::DarkMode();
    const CDovidViewInfo* info = view->Info();
    const bool mirror = info->UseMirror();
    const TBpp32 bg = dark ? RulerBGDark() : RulerBGLight();
    const TBpp32 tick = dark ? RulerMemoryDark() : RulerMemoryLight();
    // A mirrored view shows its horizontal ruler dark, counting the other way.
    const TBpp32 bgH = mirror ? RulerBGInvert() : bg;
    const TBpp32 tickH = mirror ? RulerMemoryDark() : tick;
    h.Fill(bgH);
    v.Fill(bg);
    const int m20 = Mag(20), m35 = Mag(35);
    DrawLine(&h, tickH, 255, 0, m20 - 1, h.Width(), m20 - 1);
    DrawLine(&h, tickH, 255, 0, m20 - 2, h.Width(), m20 - 2);
    DrawLine(&v, tick, 255, m35 - 1, 0, m35 - 1, v.Height());
    DrawLine(&v, tick, 255, m35 - 2, 0, m35 - 2, v.Height());

    const CDovidEngine* e = view->Core();
    if (e == nullptr) return;
    const double z = info->Zoom();
    if (!(z > 0)) return;
    CTextRender font;
    SetRulerFont(font);
    double ox = 0, oy = 0;
    view->ImageToClient(0, 0, ox, oy);
    // A turned view runs the scales further and both ways from the origin.
    const bool rotated = info->Rot() != 0;
    const double reach = rotated ? 1.5 : 1.0;
    const int t = std::max(Mag(1), 1);
    TScale sh{this, &h, true, tickH, ox, h.Width(), m20 - 1, t, Mag(15), Mag(8), Mag(4), &font};
    TScale sv{this, &v, false, tick, oy, v.Height(), m35 - 1, t, Mag(15), Mag(8), Mag(4), &font};
    // A turned view runs every scale both ways; a mirrored one counts its horizontal scale leftwards.
    const std::vector<int> dirsH = rotated ? std::vector<int>{1, -1} : std::vector<int>{mirror ? -1 : 1};
    const std::vector<int> dirsV = rotated ? std::vector<int>{1, -1} : std::vector<int>{1};
    const auto count = [&](double n) { return NTruncInt32(n * reach); };
    const int dpi = e->Dpi();
    const int unit = Settings().rulerUnit;
    if (unit == 0 || unit == 1) {
        const double u = (unit == 0 ? Cm2Pixel(1, dpi) : Inch2Pixel(1, dpi)) * z;
        // The document's length in tenths of the unit.
        const auto tenths = [&](int pixels) {
            return NTruncInt32(unit == 0 ? Pixel2Cm(pixels * 10.0, dpi) : Pixel2Inch(pixels * 10.0, dpi));
        };
        DrawMetric(sh, u, count(tenths(e->Width())), dirsH);
        DrawMetric(sv, u, count(tenths(e->Height())), dirsV);
    } else if (unit == 2) {
        int q = kFallbackLabelSpacing;
        if (FontsAvailable()) {
            NRECT box;
            font.SetBold(false);
            font.DrawString(&h, L"9999", 0, 0, &box, false);
            q = NTruncInt32(1.25 * box.width);
        }
        DrawPixels(sh, z, count(e->Width()), q, dirsH);
        DrawPixels(sv, z, count(e->Height()), q, dirsV);
    }
}

void CDovidViewAux::UpdateRulerCurrent()
{
    const TCall call(this, "UpdateRulerCurrent");
    CImage32& h = *rulerImages[2];
    CImage32& v = *rulerImages[3];
    h.Copy(*rulerImages[0]);
    v.Copy(*rulerImages[1]);
    const bool dark = CDovid::DarkMode();
    const bool mirror = view->Info()->UseMirror();
    const TBpp32 marker = mirror || dark ? kMarkerLight : kMarkerRed;
    const int m20 = Mag(20), m35 = Mag(35);
    DrawLine(&h, marker, 128, rulerX, 0, rulerX, m20);
    DrawLine(&h, marker, 128, rulerX + 1, 0, rulerX + 1, m20);
    DrawLine(&v, marker, 128, 0, rulerY, m35, rulerY);
    DrawLine(&v, marker, 128, 0, rulerY + 1, m35, rulerY + 1);
    // The corner where the two rulers meet.
    const TBpp32 bg = dark ? RulerBGDark() : RulerBGLight();
    const TBpp32 tick = dark ? RulerMemoryDark() : RulerMemoryLight();
    const NRECT corner(0, 0, m35 - 1, m20 - 1);
    v.Fill(&corner, bg);
    const int l = m35 < 5 ? 1 : m35 - 3;
    const int b = std::max(m20, 4);
    DrawLine(&v, tick, 127, 0, 0, l, 0);
    DrawLine(&v, tick, 127, 0, b - 3, l, b - 3);
    DrawLine(&v, tick, 127, 0, 1, 0, b - 4);
    DrawLine(&v, tick, 127, l, 1, l, b - 4);
}

} // namespace vesk
