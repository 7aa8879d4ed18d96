// Whole frames of the canvas view built with its short cuts (the overlay cleared and blended only where it
// has pixels, the copy into the client canvas image left out at the identity geometry, grid columns drawn
// row by row, tiles copied a band of rows at a time with their grid or placed from the images the tile
// cache keeps of them, the outside of the document painted only where it may have changed) against the
// same frames built the plain way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>

#include "engine/base/grid_settings.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/simd.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

constexpr double kRot30 = 30.0 * std::numbers::pi / 180.0;

// A 900 x 560 document of four overlapping 32-bit layers (normal and multiply, stripes so that a shifted
// or stale pixel shows), a centimetre grid with its millimetre lines, seen by two views of one client size.
class ViewFrames : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView fast{&e};
    CDovidView plain{&e};

    void SetUp() override
    {
        e.Initialize(900, 560);
        e.SetCheckerBG(false);
        e.SetBackgroundColor(TBpp32::FromWord(0xFFFFFFFF));
        param.system.overlayShown = 1;
        param.system.rulerShown = 0;
        param.system.grid.SetGridCm(1.0, 1.0);
        param.system.grid.SetEnabled(true);
        for (int i = 0; i < 4; ++i) {
            CDovidLayer* l = e.LayerTable().Add();
            l->Initialize(kLayer32Bpp, 500, 300, &e);
            l->SetID(i + 1);
            l->SetParentID(-1);
            l->SetOffset(60 + i * 97, 40 + i * 61);
            if (i % 2 == 1) l->SetMode(kBlendMul);
            for (int s = 0; s < 300; s += 14) {
                CBltInfo<TBpp32> fill(kBltCopy);
                fill.color = TBpp32::FromWord(0x90000000u | ((0x3F1F7Fu * uint32_t(i + 1 + s)) & 0xFFFFFFu));
                l->Img32().Fill(&fill, (s * 3) % 80, s, 500 - (s * 3) % 80, 9);
            }
        }
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(e.LayerCount() - 1);
        for (int i = 0; i < e.LayerCount(); ++i) {
            CDovidLayer* l = e.LayerTable().LayerAt(i);
            l->UpdateBoundRect();
            l->ResizeMipmap();
            l->Mipmap32().UpdateAll();
        }
        plain.SetPlainFrames(true);
        Resize(333, 250);
    }

    void Resize(int w, int h)
    {
        fast.Resize(w, h);
        plain.Resize(w, h);
    }

    template <class F> void Both(F f)
    {
        f(fast);
        f(plain);
    }

    void Frame(double zoom, double rot, double panX, bool dirty, bool mirror = false)
    {
        Both([&](CDovidView& v) {
            v.Info()->SetZoom(zoom);
            v.Info()->SetRot(rot);
            v.Info()->SetUseMirror(mirror);
            v.Info()->SetView(panX, -17.0);
            if (dirty) v.AddDirty();
            v.UpdateView();
        });
    }

    // Every pixel of the two client images.
    ::testing::AssertionResult Same(const std::string& what)
    {
        const CImage32& a = *fast.View();
        const CImage32& b = *plain.View();
        if (a.Width() != b.Width() || a.Height() != b.Height()) return ::testing::AssertionFailure() << what;
        for (int y = 0; y < a.Height(); ++y)
            if (std::memcmp(a.PixelAddressNC(0, y), b.PixelAddressNC(0, y),
                            size_t(a.Width()) * sizeof(TBpp32)) != 0)
                for (int x = 0; x < a.Width(); ++x)
                    if (a.PixelGet(x, y).Word() != b.PixelGet(x, y).Word())
                        return ::testing::AssertionFailure()
                               << what << ": pixel " << x << "," << y << " " << std::hex
                               << a.PixelGet(x, y).Word() << " vs " << b.PixelGet(x, y).Word();
        return ::testing::AssertionSuccess();
    }
};

// Cold and warm frames at each zoom and angle of the view benchmark, panned to and fro, with an overlay
// rectangle shown on every other frame (the frame after it must hold no trace of it), through the sliced
// merge and on one thread, at both SIMD levels; the larger client has enough tiles at zoom 1 and 3 for
// the copy into the unrotated canvas image to run on the workers.
TEST_F(ViewFrames, ShortCutsEqualThePlainRoad)
{
    for (const TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests simd(level);
        for (const bool threads : {true, false})
            for (const bool large : {false, true}) {
                NSetMultiThread(threads);
                Resize(large ? 640 : 333, large ? 480 : 250);
                for (const double zoom : {0.25, 0.5, 1.0, 3.0})
                    for (const double rot : {0.0, kRot30})
                        for (const bool mirror : {false, true}) {
                            if (mirror && rot != 0.0) continue;
                            for (int k = 0; k < 4; ++k) {
                                const bool marked = k % 2 == 1;
                                Both([&](CDovidView& v) {
                                    v.SetHighlight(marked ? NRECT(300 + 10 * k, 200, 120, 90) : NRECT());
                                });
                                Frame(zoom, rot, (k & 1) ? 23.0 : 0.0, k == 0, mirror);
                                ASSERT_TRUE(
                                    Same("zoom " + std::to_string(zoom) + " rot " + std::to_string(rot) +
                                         " mirror " + std::to_string(mirror) + " frame " + std::to_string(k) +
                                         " level " + std::to_string(int(level)) + " threads " +
                                         std::to_string(threads) + " large " + std::to_string(large)));
                            }
                        }
            }
    }
    NSetMultiThread(true);
}

// At zoom 1 without the grid a whole frame copies the tiles straight into the client image. Clients of an
// even and an odd width (rows that start at every alignment), panned by parts of a tile and by a fraction
// of a pixel, with an overlay mark on and off, a tile drawn anew and redrawn in part, then whole again.
TEST_F(ViewFrames, StraightFromTheTilesAtZoomOneEqualsThePlainRoad)
{
    param.system.grid.SetEnabled(false);
    CDovidLayer* top = e.LayerAt(e.LayerCount() - 1);
    CBltInfo<TBpp32> dab(kBltNormal);
    dab.color = TBpp32::FromWord(0xFF20A050);
    dab.opacity = 200;
    for (const TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2})
        for (const bool threads : {true, false})
            for (const int width : {640, 641}) {
                CSimdLevelForTests simd(level);
                NSetMultiThread(threads);
                Resize(width, 481);
                const std::string t = " width " + std::to_string(width) + " threads " +
                                      std::to_string(threads) + " level " + std::to_string(int(level));
                Frame(1.0, 0.0, 0.0, true);
                ASSERT_TRUE(Same("first" + t));
                int k = 0;
                for (const double pan : {23.0, 57.0, 0.5, -5.0, 0.0}) {
                    const NRECT mark = k++ % 2 ? NRECT(200, 150, 90, 60) : NRECT();
                    Both([&](CDovidView& v) { v.SetHighlight(mark); });
                    Frame(1.0, 0.0, pan, false);
                    ASSERT_TRUE(Same("pan " + std::to_string(pan) + t));
                }
                const int x = 410, y = 260;
                top->Img32().Fill(&dab, x - top->OfsX(), y - top->OfsY(), 30, 20);
                top->OnUpdate(x - top->OfsX(), y - top->OfsY(), 30, 20, false);
                Both([&](CDovidView& v) {
                    v.AddDirty(x, y, 30, 20);
                    v.UpdateViewPart(x, y, 30, 20, CUpdateViewState::Default());
                });
                ASSERT_TRUE(Same("part" + t));
                Frame(1.0, 0.0, 23.0, false);
                ASSERT_TRUE(Same("whole again" + t));
            }
    param.system.grid.SetEnabled(true);
    NSetMultiThread(true);
}

// Whole frames place each tile from an image kept beside it in the tile cache (the tile magnified, with
// the grid over it) and read only the overlay rows written since the overlay was last emptied (the ruler
// bars noted as rectangles). Each change the kept images must follow is made between warm frames, with
// the rulers and an overlay mark shown: the grid's settings, resolution and switch; the fine pixel grid at
// the same canvas zoom (5 and 7 both draw tiles at 8); a tile drawn anew after a change of the document;
// pans far enough for the kept images to be dropped; and the view turned.
TEST_F(ViewFrames, KeptPlacementsAndOverlayRowsFollowEveryChange)
{
    param.system.rulerShown = 1;
    CDovidLayer* top = e.LayerAt(e.LayerCount() - 1);
    CDovidGrid& grid = param.system.grid;
    for (const TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2})
        for (const bool threads : {true, false}) {
            CSimdLevelForTests simd(level);
            NSetMultiThread(threads);
            Resize(threads ? 640 : 333, threads ? 480 : 250);
            const std::string t =
                std::string(threads ? " threads" : " one thread") + " level " + std::to_string(int(level));
            int step = 0;
            const auto check = [&](const std::string& what, double zoom, double rot, double pan) {
                Both([&](CDovidView& v) { v.SetHighlight(step % 2 ? NRECT(120, 90, 60, 40) : NRECT()); });
                Frame(zoom, rot, pan, false);
                ++step;
                return Same(what + t);
            };
            for (const double zoom : {1.0, 0.5, 3.0}) {
                const std::string z = "zoom " + std::to_string(zoom);
                grid.SetGridCm(1.0, 1.0);
                Frame(zoom, 0.0, 0.0, true);
                ASSERT_TRUE(Same(z + " first" + t));
                ASSERT_TRUE(check(z + " warm", zoom, 0.0, 23.0));
                grid.SetGridMm(2.5, 4.0);
                ASSERT_TRUE(check(z + " millimetres", zoom, 0.0, 0.0));
                e.SetDpi(254);
                ASSERT_TRUE(check(z + " 254 dpi", zoom, 0.0, 23.0));
                e.SetDpi(600);
                grid.SetGridDiv(3, 5);
                ASSERT_TRUE(check(z + " divisions", zoom, 0.0, 0.0));
                grid.SetEnabled(false);
                ASSERT_TRUE(check(z + " grid off", zoom, 0.0, 23.0));
                grid.SetEnabled(true);
                grid.SetGridCm(1.0, 1.0);
                ASSERT_TRUE(check(z + " grid on", zoom, 0.0, 0.0));

                // A dab drawn anew into the tiles on show.
                CBltInfo<TBpp32> dab(kBltNormal);
                dab.color = TBpp32::FromWord(0xFF20A050);
                dab.opacity = 200;
                const int x = 420 + step, y = 250;
                top->Img32().Fill(&dab, x - top->OfsX(), y - top->OfsY(), 50, 40);
                top->OnUpdate(x - top->OfsX(), y - top->OfsY(), 50, 40, false);
                Both([&](CDovidView& v) { v.AddDirty(x, y, 50, 40); });
                ASSERT_TRUE(check(z + " tile drawn anew", zoom, 0.0, 23.0));

                // Far away (the kept images of the first place dropped) and back.
                ASSERT_TRUE(check(z + " far", zoom, 0.0, 900.0));
                ASSERT_TRUE(check(z + " back", zoom, 0.0, 0.0));
                ASSERT_TRUE(check(z + " turned", zoom, kRot30, 0.0));
                ASSERT_TRUE(check(z + " straight", zoom, 0.0, 23.0));
            }
            for (const double zoom : {5.0, 7.0, 5.0})
                ASSERT_TRUE(check("fine grid at zoom " + std::to_string(zoom), zoom, 0.0, 0.0));
        }
    NSetMultiThread(true);
}

// Partial redraws at the identity geometry after a change of the document, then a whole merge alone (as
// the hover feedback does), a turn of the view that needs the skipped client canvas image, a resize of the
// client and a direct write through the overlay image.
TEST_F(ViewFrames, PartialRedrawsAndLeavingTheIdentityEqualThePlainRoad)
{
    Frame(1.0, 0.0, 0.0, true);
    ASSERT_TRUE(Same("first"));
    CDovidLayer* top = e.LayerAt(e.LayerCount() - 1);
    CBltInfo<TBpp32> dab(kBltNormal);
    dab.color = TBpp32::FromWord(0xFF2050A0);
    dab.opacity = 128;
    for (int i = 0; i < 3; ++i) {
        const int x = 380 + 31 * i, y = 260 + 17 * i;
        top->Img32().Fill(&dab, x - top->OfsX(), y - top->OfsY(), 40, 30);
        top->OnUpdate(x - top->OfsX(), y - top->OfsY(), 40, 30, false);
        Both([&](CDovidView& v) {
            v.AddDirty(x, y, 40, 30);
            v.UpdateViewPart(x, y, 40, 30, CUpdateViewState::Default());
        });
        ASSERT_TRUE(Same("part " + std::to_string(i)));
    }
    Both([](CDovidView& v) {
        v.SetHighlight(NRECT(400, 300, 60, 60));
        v.UpdateAux();
        v.MergeView();
    });
    ASSERT_TRUE(Same("merge alone"));

    // A turn redrawn only in part still shows the rest of the client canvas image.
    Both([&](CDovidView& v) {
        v.Info()->SetRot(kRot30);
        v.UpdateViewPart(420, 300, 30, 30, CUpdateViewState::Default());
        v.MergeView();
    });
    ASSERT_TRUE(Same("turned in part"));
    Frame(1.0, kRot30, 0.0, true);
    ASSERT_TRUE(Same("turned"));
    Frame(1.0, 0.0, 0.0, true);
    ASSERT_TRUE(Same("back"));

    Resize(301, 203);
    Frame(1.0, 0.0, 5.0, true);
    ASSERT_TRUE(Same("resized"));

    // Pixels written into the overlay image from outside the pass are cleared by the next one.
    Both([](CDovidView& v) {
        v.SetHighlight(NRECT());
        const NRECT r(290, 190, 11, 13);
        v.ViewAux()->Fill(&r, TBpp32::FromWord(0xFF00FF00));
        v.MergeView();
    });
    ASSERT_TRUE(Same("written"));
    Frame(1.0, 0.0, 0.0, false);
    ASSERT_TRUE(Same("written, then redrawn"));
}

// The part of the unrotated canvas image beyond the document, painted by a refit only where it may have
// changed: zoomed out so that the outside shows on every side, panned so that the document uncovers and
// covers it, with the outside colour changed while the cached edge tiles still carry the old one beyond
// the document, partial redraws between the refits, and a resize.
TEST_F(ViewFrames, OutsidePaintedOnlyWhereItChangedEqualsThePlainRoad)
{
    for (const TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2})
        for (const bool threads : {true, false}) {
            CSimdLevelForTests simd(level);
            NSetMultiThread(threads);
            const std::string t =
                std::string(threads ? " threads" : " one thread") + " level " + std::to_string(int(level));
            param.system.outsideColor = TBpp32::FromWord(0xFF707070);
            Resize(333, 250);
            for (const double zoom : {0.25, 0.5}) {
                const std::string z = "zoom " + std::to_string(zoom) + t;
                Frame(zoom, 0.0, 0.0, true);
                ASSERT_TRUE(Same(z + " first"));
                for (const double pan : {41.0, -63.0, -63.0, 7.0}) {
                    Frame(zoom, 0.0, pan, false);
                    ASSERT_TRUE(Same(z + " pan " + std::to_string(pan)));
                }
                // Not dirtied: the edge tiles keep the old colour beyond the document, and where the next pan
                // moves them away the new colour must come back.
                param.system.outsideColor = TBpp32::FromWord(0xFF2A6040);
                Frame(zoom, 0.0, 30.0, false);
                ASSERT_TRUE(Same(z + " new colour"));
                Frame(zoom, 0.0, -30.0, false);
                ASSERT_TRUE(Same(z + " new colour, panned"));
                Both([](CDovidView& v) {
                    v.AddDirty(700, 380, 200, 180);
                    v.UpdateViewPart(700, 380, 200, 180, CUpdateViewState::Default());
                });
                ASSERT_TRUE(Same(z + " part"));
                Frame(zoom, 0.0, 12.0, false);
                ASSERT_TRUE(Same(z + " after the part"));
                param.system.outsideColor = TBpp32::FromWord(0xFF707070);
                Frame(zoom, 0.0, 0.0, true);
            }
            Resize(420, 200);
            Frame(0.25, 0.0, 20.0, false);
            ASSERT_TRUE(Same("resized" + t));
            Frame(0.25, 0.0, -20.0, false);
            ASSERT_TRUE(Same("resized, panned" + t));
        }
    NSetMultiThread(true);
}

// Whole frames magnified by a power of two and zoomed from there (zoom 1.5, 3 and 6, at 0, 180 and 30
// degrees and mirrored) with the grid off and on, panned, then redrawn in part twice (the part reads the
// unrotated canvas image around it, which the whole frames before it may not have written) and whole again.
TEST_F(ViewFrames, ZoomedFromTheTilesEqualsThePlainRoad)
{
    CDovidLayer* top = e.LayerAt(e.LayerCount() - 1);
    CBltInfo<TBpp32> dab(kBltNormal);
    dab.color = TBpp32::FromWord(0xFF2050A0);
    dab.opacity = 128;
    int step = 0;
    for (const TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2})
        for (const bool threads : {true, false}) {
            CSimdLevelForTests simd(level);
            NSetMultiThread(threads);
            Resize(threads ? 640 : 333, threads ? 480 : 250);
            for (const bool grid : {false, true})
                for (const double zoom : {1.5, 3.0, 6.0})
                    for (const double rot : {0.0, std::numbers::pi, kRot30})
                        for (const bool mirror : {false, true}) {
                            param.system.grid.SetEnabled(grid);
                            const std::string z =
                                "zoom " + std::to_string(zoom) + " rot " + std::to_string(rot) + " mirror " +
                                std::to_string(mirror) + " grid " + std::to_string(grid) + " threads " +
                                std::to_string(threads) + " level " + std::to_string(int(level));
                            Frame(zoom, rot, 0.0, true, mirror);
                            ASSERT_TRUE(Same(z + " first"));
                            Frame(zoom, rot, 23.0, false, mirror);
                            ASSERT_TRUE(Same(z + " panned"));
                            for (int i = 0; i < 2; ++i, ++step) {
                                const int x = 380 + (step * 37) % 90, y = 260 + (step * 23) % 60;
                                top->Img32().Fill(&dab, x - top->OfsX(), y - top->OfsY(), 12, 9);
                                top->OnUpdate(x - top->OfsX(), y - top->OfsY(), 12, 9, false);
                                Both([&](CDovidView& v) {
                                    v.AddDirty(x, y, 12, 9);
                                    v.UpdateViewPart(x, y, 12, 9, CUpdateViewState::Default());
                                });
                                ASSERT_TRUE(Same(z + " part " + std::to_string(i)));
                            }
                            Frame(zoom, rot, 0.0, false, mirror);
                            ASSERT_TRUE(Same(z + " whole again"));
                            // Whatever a frame left out of the unrotated canvas image, it is whole when
                            // handed out.
                            ASSERT_TRUE(fast.ViewTmp()->IsSame(plain.ViewTmp())) << z;
                        }
        }
    param.system.grid.SetEnabled(true);
    NSetMultiThread(true);
}

} // namespace

namespace {

// Turned whole frames, read from the magnified images kept of the tiles where they lie (zoom 1.7 and 3) or
// from the canvas image the tiles are copied into (0.25, 0.7 and 1): at angles whose rows run nearly along
// the tile seams (3 degrees) or across them, past a quarter and a half turn, mirrored, with the grid off
// and on, zoomed out far enough for the document's edges and the outside to turn with it; each panned by
// part of a pixel, then with a tile drawn anew.
TEST_F(ViewFrames, TurnedFromThePlacementsEqualsThePlainRoad)
{
    CDovidLayer* top = e.LayerAt(e.LayerCount() - 1);
    CBltInfo<TBpp32> dab(kBltNormal);
    dab.color = TBpp32::FromWord(0xFF20A050);
    dab.opacity = 200;
    const double degrees[] = {3.0, 45.0, 97.0, 210.0, -30.0};
    const double zooms[] = {0.25, 0.7, 1.0, 1.7, 3.0};
    struct TRun
    {
        TSimdLevel level;
        bool threads;
    };
    int step = 0;
    for (const TRun run :
         {TRun{TSimdLevel::Plain, false}, TRun{TSimdLevel::Avx2, true}, TRun{TSimdLevel::Avx2, false}}) {
        CSimdLevelForTests simd(run.level);
        NSetMultiThread(run.threads);
        Resize(run.threads ? 640 : 333, run.threads ? 480 : 250);
        for (const double d : degrees)
            for (const double zoom : zooms)
                for (const bool mirror : {false, true}) {
                    const double rot = d * std::numbers::pi / 180.0;
                    param.system.grid.SetEnabled(++step % 2 == 0);
                    const std::string z =
                        "zoom " + std::to_string(zoom) + " degrees " + std::to_string(d) + " mirror " +
                        std::to_string(mirror) + " grid " + std::to_string(step % 2 == 0) + " threads " +
                        std::to_string(run.threads) + " level " + std::to_string(int(run.level));
                    Frame(zoom, rot, 0.0, true, mirror);
                    ASSERT_TRUE(Same(z + " first"));
                    Frame(zoom, rot, 23.37, false, mirror);
                    ASSERT_TRUE(Same(z + " panned"));
                    const int x = 300 + (step * 41) % 200, y = 200 + (step * 29) % 120;
                    top->Img32().Fill(&dab, x - top->OfsX(), y - top->OfsY(), 30, 20);
                    top->OnUpdate(x - top->OfsX(), y - top->OfsY(), 30, 20, false);
                    Both([&](CDovidView& v) { v.AddDirty(x, y, 30, 20); });
                    Frame(zoom, rot, 0.0, false, mirror);
                    ASSERT_TRUE(Same(z + " drawn anew"));
                    ASSERT_TRUE(fast.ViewTmp()->IsSame(plain.ViewTmp())) << z;
                }
    }
    param.system.grid.SetEnabled(true);
    NSetMultiThread(true);
}

} // namespace
