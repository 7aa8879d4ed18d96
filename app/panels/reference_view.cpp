/*
 * Sets up a manager and a canvas of its own and turns the window's mouse, wheel and zoom calls
 * into calls on that canvas. The constructor builds in a fixed order: manager, canvas made from
 * that manager, then a small blank document in the canvas's engine. The entry list and its index
 * stand apart from the canvas, so removing an entry changes neither the document nor the view.
 * Failures during construction are logged and leave the object usable, which is why later steps
 * test the engine again.
 */
#include "app/panels/reference_view.h"

#include <algorithm>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/dovid_log.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "vesk/blend/blend_formula_da.h"

namespace vesk {

namespace {

// A named, timed step of the construction log.
struct CLogStep
{
    explicit CLogStep(const char* name) { CDovidLog::Begin(name); }
    ~CLogStep() { CDovidLog::End(); }
};

} // namespace

CDovidReferenceView::CDovidReferenceView()
{
    {
        CLogStep step("New Manager");
        manager = std::make_unique<VormelManager>();
        // With the view mover as the tool, the left-button press that OnMouseDown forwards starts
        // a pan.
        manager->Tool()->SetViewMove();
        CDovidSystem* system = manager->System();
        system->grid.SetEnabled(false);
        system->grid.SetPixelGrid(false);
        // Also what makes fitting use the whole window instead of leaving room for the ruler bars.
        system->rulerAvailable = 0;
    }
    {
        CLogStep step("New Canvas");
        canvas = std::make_unique<VormelCanvas>(manager.get());
    }
    // Stays null when the canvas has no engine; the document set-up below is then skipped and
    // OnSpoit reports white.
    CDovidEngine* engine = nullptr;
    {
        CLogStep step("Init Core");
        engine = canvas->Engine();
        if (engine == nullptr) CDovidLog::Log("core is null");
    }
    if (engine != nullptr) {
        {
            CLogStep step("Initialize");
            engine->Initialize(100, 100, kLayer32Bpp);
        }
        if (CDovidLayer* layer = engine->ActiveLayer()) {
            {
                CLogStep step("Fill");
                layer->Img32().Fill(manager->System()->outsideColor);
            }
            CLogStep step("OnUpdate");
            // The fill writes straight into the layer's image, so the layer is notified
            // afterwards.
            layer->OnUpdate();
        } else {
            CDovidLog::Log("layer is null");
        }
        engine->SetCheckerBG(false);
    }
    current = 0;
}

CDovidReferenceView::~CDovidReferenceView()
{
    canvas.reset();
    manager.reset();
}

void CDovidReferenceView::ForceIndex()
{
    if (entries.empty()) {
        current = 0;
        return;
    }
    // The empty list has to be handled first: its upper bound would be -1, below the lower one,
    // which std::clamp does not allow.
    current = std::clamp(current, 0, int32_t(entries.size()) - 1);
}

void CDovidReferenceView::Clear()
{
    if (entries.empty()) return;
    ForceIndex();
    // The entry after the removed one moves into its place and becomes current. Removing the last
    // of three (current 2) leaves two, and ForceIndex brings the index down to 1.
    entries.erase(entries.begin() + current);
    ForceIndex();
}

void CDovidReferenceView::OnZoomIn()
{
    if (CDovidViewEvent* e = canvas->View()->Event()) e->OnZoomIn();
}

void CDovidReferenceView::OnZoomOut()
{
    if (CDovidViewEvent* e = canvas->View()->Event()) e->OnZoomOut();
}

void CDovidReferenceView::OnZoomInit()
{
    if (CDovidViewEvent* e = canvas->View()->Event()) e->OnZoomAdjust();
}

void CDovidReferenceView::OnMouseDown(double x, double y)
{
    canvas->OnTouchPress(x, y, CStylusParam(), 0, VormelCanvas::TouchMouseLeft, 0);
}

bool CDovidReferenceView::OnMouseMove(double x, double y)
{
    // Read before the move is forwarded, so the answer is the button state the move started with.
    const bool down = canvas->Event() && canvas->Event()->Mouse() && canvas->Event()->Mouse()->MouseDown();
    canvas->OnTouchMove(x, y, CStylusParam(), 0, VormelCanvas::TouchMouseLeft);
    return down;
}

void CDovidReferenceView::OnMouseUp(double x, double y)
{
    canvas->OnTouchRelease(x, y, CStylusParam(), 0, VormelCanvas::TouchMouseLeft);
}

int32_t CDovidReferenceView::OnMouseWheel(int delta)
{
    return canvas->OnMouseWheel(delta);
}

bool CDovidReferenceView::OnSpoit(TBpp32* out, double x, double y)
{
    TBpp32 white = TBpp32::FromWord(0xFFFFFFFF);
    if (out) *out = white;
    CDovidEngine* engine = canvas->Engine();
    if (engine == nullptr) return false;
    double ix = 0, iy = 0;
    canvas->View()->ClientToImage(x, y, ix, iy);
    // The negated tests also turn away NaN, which would pass a plain ix < 0. In a document 100
    // wide, 99.9 reads column 99 and 100 is outside.
    if (!(ix >= 0) || !(iy >= 0) || ix >= engine->Width() || iy >= engine->Height()) return false;
    const TBpp32 c = engine->PixelGet(int(ix), int(iy));
    PixelSetDA(&white, &c, 255);
    if (out) *out = white;
    return true;
}

} // namespace vesk
