#include "engine/view/view.h"

#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/engine_merged.h"
#include "engine/document/system_settings.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_event.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vesk {

namespace {

double DocW(const CDovidEngine* e)
{
    return e ? double(e->Width()) : 0.0;
}
double DocH(const CDovidEngine* e)
{
    return e ? double(e->Height()) : 0.0;
}

// Truncation toward zero of a value clamped to the int range first.
int32_t TruncInt(double v)
{
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

CDovidView::CDovidView(CDovidEngine* e) : engine(e)
{
    info = new CDovidViewInfo(this);
    aux = new CDovidViewAux(this);
    floating = new CDovidViewFloating(this);
    filter = new CDovidViewFilter(this);
    event = new CDovidViewEvent(this);
    view = new CImageView();
    viewCache = new CImageView();
    viewCanvas = new CImage32();
    viewAux = new CImage32();
    viewTmp = new CImage32();
    points = new std::vector<std::pair<double, double>>();
}

CDovidView::~CDovidView()
{
    delete info;
    delete aux;
    delete floating;
    delete filter;
    delete event;
    delete view;
    delete viewCache;
    delete viewCanvas;
    delete viewAux;
    delete viewTmp;
    delete points;
}

void CDovidView::Resize(int w, int h)
{
    (void)w;
    (void)h;
}

void CDovidView::UpdateViewCache() {}

unsigned CDovidView::SizeView() const
{
    return 0;
}

// Geometry.

void CDovidView::ClientToImage(double cx, double cy, double& x, double& y) const
{
    if (!info->UseRM()) {
        info->ClientToImageOld(cx, cy, x, y);
        return;
    }
    const double z = info->Zoom();
    const double th = info->Rot();
    const double u = (cx - view->Width() / 2.0) * info->MirrorX();
    const double v = (cy - view->Height() / 2.0) * info->MirrorY();
    const double c = std::cos(th);
    const double s = std::sin(th);
    x = (u * c - v * s - info->ViewX()) / z + DocW(engine) / 2.0;
    y = (u * s + v * c - info->ViewY()) / z + DocH(engine) / 2.0;
}

void CDovidView::ImageToClient(double x, double y, double& cx, double& cy) const
{
    if (!info->UseRM()) {
        info->ImageToClientOld(x, y, cx, cy);
        return;
    }
    const double z = info->Zoom();
    const double th = info->Rot();
    const double a = (x - DocW(engine) / 2.0) * z + info->ViewX();
    const double b = (y - DocH(engine) / 2.0) * z + info->ViewY();
    const double c = std::cos(th);
    const double s = std::sin(th);
    cx = view->Width() / 2.0 + (a * c + b * s) * info->MirrorX();
    cy = view->Height() / 2.0 + (b * c - a * s) * info->MirrorY();
}

void CDovidView::GetViewCenter(double& x, double& y) const
{
    ClientToImage(clientWidth * 0.5, clientHeight * 0.5, x, y);
}

void CDovidView::SetViewCenter(double x, double y)
{
    const double z = info->Zoom();
    info->SetView((DocW(engine) / 2.0 - x) * z, (DocH(engine) / 2.0 - y) * z);
}

void CDovidView::SetViewCenter()
{
    info->SetView(0.0, 0.0);
}

void CDovidView::SetViewAt(double x, double y, double cx, double cy)
{
    SetViewCenter(x, y);
    // Only the horizontal mirror exists in practice, and only it is honoured here.
    const double r = (info->MirrorX() != 1.0 ? clientWidth - cx : cx) - clientWidth / 2.0;
    const double t = cy - clientHeight / 2.0;
    const double c = std::cos(info->Rot());
    const double s = std::sin(info->Rot());
    info->AddView(r * c - t * s, t * c + r * s);
}

NRECT CDovidView::ShownCanvasRect() const
{
    double x0 = 0.0, y0 = 0.0;
    info->ClientToImageOld(0.0, 0.0, x0, y0);
    const double iz = 1.0 / info->Zoom();
    NRECT r(TruncInt(x0), TruncInt(y0), TruncInt(view->Width() * iz), TruncInt(view->Height() * iz));
    if (info->Rot() != 0.0) {
        double bw = 0.0, bh = 0.0;
        MinRotRect(&r, info->Rot(), &bw, &bh);
        r.Set(TruncInt(r.x + r.width * 0.5 - bw * 0.5), TruncInt(r.y + r.height * 0.5 - bh * 0.5),
              TruncInt(bw), TruncInt(bh));
    }
    if (r.x < 0) {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    const int w = engine ? engine->Width() : 0;
    const int h = engine ? engine->Height() : 0;
    r.width = std::min(r.width, w);
    r.height = std::min(r.height, h);
    return r;
}

bool CDovidView::ImageToViewRect(double x, double y, double w, double h, NRECT* out) const
{
    const double s = canvasZoom;
    double cx = 0.0, cy = 0.0;
    ImageToClient(x + w * 0.5, y + h * 0.5, cx, cy);
    if (info->UseRM()) {
        const int d = TruncInt(std::max(w, h) * s * std::sqrt(2.0) + 2.0);
        const int half = d / 2;
        out->Set(TruncInt(cx - half), TruncInt(cy - half), d, d);
        return true;
    }
    out->Set(TruncInt(cx - TruncInt(s * w * 0.5) - 1), TruncInt(cy - TruncInt(s * h * 0.5) - 1),
             TruncInt(s * w) + 2, TruncInt(s * h) + 2);
    return false;
}

void CDovidView::ImageToCanvasMipmap(double x, double y, double scale, const NRECT& tile, double& px,
                                     double& py)
{
    px = x * scale - tile.x * scale;
    py = y * scale - tile.y * scale;
}

void CDovidView::GetCzMz(double scale, double residual, double zoom)
{
    if (zoom > 1.0) {
        double cz = 128.0;
        for (double p = 2.0; p <= 64.0; p *= 2.0) {
            if (p >= zoom) {
                cz = p;
                break;
            }
        }
        canvasZoom = cz;
        mergeZoom = zoom / cz;
        return;
    }
    canvasZoom = scale;
    mergeZoom = residual;
}

void CDovidView::GetTopleftView(double& x, double& y) const
{
    const double z = info->Zoom();
    x = DocW(engine) * z * 0.5 - clientWidth * 0.5;
    y = DocH(engine) * z * 0.5 - clientHeight * 0.5;
}

void CDovidView::GetCenterView(double& x, double& y) const
{
    x = 0.0;
    y = 0.0;
}

// Scroll bars.

void CDovidView::SetScrollBar(QScrollBar* horizontal, QScrollBar* vertical)
{
    scrollH = horizontal;
    scrollV = vertical;
}

void CDovidView::InitScrollBar() {}

void CDovidView::CorrectScrollBar() {}

void CDovidView::EffectScrollBar() {}

// Redraw requests.

void CDovidView::UpdateView()
{
    UpdateView(CUpdateViewState::Default());
}

void CDovidView::UpdateView(const CUpdateViewState& state)
{
    (void)state;
}

void CDovidView::UpdateViewPart(int x, int y, int w, int h, const CUpdateViewState& state)
{
    (void)x;
    (void)y;
    (void)w;
    (void)h;
    (void)state;
}

void CDovidView::UpdateViewPart(const NRECT* r, const CUpdateViewState& state)
{
    UpdateViewPart(r->x, r->y, r->width, r->height, state);
}

void CDovidView::UpdateViewPart(const NRECT* r)
{
    UpdateViewPart(r, CUpdateViewState::Default());
}

void CDovidView::UpdateViewDirty() {}
void CDovidView::UpdateViewDraft() {}
int CDovidView::UpdateViewOperating()
{
    return 0;
}
bool CDovidView::UpdateViewDelay(bool keep)
{
    (void)keep;
    return false;
}
void CDovidView::UpdateViewPattern() {}
void CDovidView::UpdateViewRoting()
{
    UpdateView(CUpdateViewState::LiveRotation());
}

// Dirty marking.

void CDovidView::AddDirty() {}
void CDovidView::AddDirty(int x, int y, int w, int h)
{
    (void)x;
    (void)y;
    (void)w;
    (void)h;
}
void CDovidView::AddDirty(const NRECT* r)
{
    AddDirty(r->x, r->y, r->width, r->height);
}
void CDovidView::AddDirtyAfterStroke(int x, int y, int w, int h)
{
    (void)x;
    (void)y;
    (void)w;
    (void)h;
}
void CDovidView::AddDirtyDelay() {}

// Stages.

bool CDovidView::Clipping(int& x, int& y, int& w, int& h, bool& all)
{
    (void)x;
    (void)y;
    (void)w;
    (void)h;
    all = false;
    return true;
}

void CDovidView::InitViewTmp(const CImage32* client, double mz)
{
    (void)client, (void)mz;
}

void CDovidView::GetViewTmpSize(int w, int h, int& outW, int& outH, double mz) const
{
    (void)mz;
    outW = w;
    outH = h;
}

void CDovidView::PrepareCanvasMipmap(const NRECT& imageRect, std::vector<NRECT>& sources,
                                     std::vector<NRECT>& placements, int x, int y, int w, int h, double scale,
                                     double magnification, double mz)
{
    (void)imageRect, (void)x, (void)y, (void)w, (void)h, (void)scale, (void)magnification, (void)mz;
    sources.clear();
    placements.clear();
}

void CDovidView::RasterCanvasMipmap(const CUpdateViewState& state, const std::vector<NRECT>& sources,
                                    double scale, int level)
{
    (void)state, (void)sources, (void)scale, (void)level;
}

void CDovidView::RasterCanvasMipmap(const CUpdateViewState& state)
{
    (void)state;
}

void CDovidView::MergeCanvasMipmap(int x, int y, int w, int h, bool all, double magnification,
                                   const std::vector<NRECT>& sources, const std::vector<NRECT>& placements,
                                   const CUpdateViewState& state)
{
    (void)x, (void)y, (void)w, (void)h, (void)all, (void)magnification, (void)sources, (void)placements,
        (void)state;
}

bool CDovidView::RotAA(double angle)
{
    (void)angle;
    return false;
}

bool CDovidView::IsAA(double mz, double angle, const CUpdateViewState& state) const
{
    (void)mz, (void)angle, (void)state;
    return false;
}

void CDovidView::UpdateVectorCacheAt(int index)
{
    (void)index;
}
void CDovidView::UpdateVectorCache(int index)
{
    (void)index;
}
void CDovidView::UpdateVectorCache()
{
    UpdateVectorCache(-1);
}

void CDovidView::UpdateAux(const NRECT& rect, const CUpdateViewState& state)
{
    (void)rect, (void)state;
}
void CDovidView::MergeView(const NRECT& rect, const CUpdateViewState& state)
{
    (void)rect, (void)state;
}

void CGPUCacheThread::Func(void* param)
{
    (void)param;
}

} // namespace vesk
