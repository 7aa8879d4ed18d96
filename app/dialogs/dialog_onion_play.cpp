/*
 * Plays the document's animation frames in a resizable window, or steps through them by slider and
 * click. Each route sets a requested position, calls UpdateFrame to obtain its picture, then
 * UpdateView to show it and refresh slider and title. UpdateFrame reuses a cached picture when the
 * layer is unedited, and otherwise rasterises, scales, flattens and stores it. The cache depends
 * on the document, view size, quality and base layer, so a change in one of these has to clear it.
 * A timer drives playback and also carries out delayed resizes.
 */
#include "app/dialogs/dialog_onion_play.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/geometry/rect.h"
#include "vesk/raster/line_draw.h"
#include "vesk/transform/resample.h"

using namespace vesk;

int DialogOnionPlay::gPosX = 0;
int DialogOnionPlay::gPosY = 0;
bool DialogOnionPlay::gPosInit = false;

namespace {

// Both tables are indexed by the row of the combo box, so they must keep the same order.
const int kRates[DialogOnionPlay::kFpsCount] = {60, 30, 24, 15, 12, 10, 8, 6, 5, 4, 3, 2, 1};
// Each rate with its frame time in milliseconds.
const char* const kTexts[DialogOnionPlay::kFpsCount] = {
    "60 fps (16 ms)",  "30 fps (33 ms)",  "24 fps (42 ms)",  "15 fps (67 ms)",  "12 fps (83 ms)",
    "10 fps (100 ms)", " 8 fps (125 ms)", " 6 fps (167 ms)", " 5 fps (200 ms)", " 4 fps (250 ms)",
    " 3 fps (333 ms)", " 2 fps (500 ms)", " 1 fps (1000 ms)"};

// Until the first rate is chosen the timer keeps its first period, whatever the box shows.
constexpr int kFirstPeriodMs = 125;
// Eight stored ticks span seven intervals, over which the title averages its rate.
constexpr int kTitleTicks = 8;

// Null means the real clock, NTick.
TTickSource gClock = nullptr;
// Negative means the default budget; 0 is a real budget under which no picture is stored.
int64_t gBudget = -1;

WidgetCanvas* ActiveCanvas()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas() && c->Canvas()->Engine() ? c : nullptr;
}

int64_t Budget()
{
    return gBudget >= 0 ? gBudget : WidgetOnionFrame::kCacheBudget;
}

int64_t BytesOf(const CImage32& image)
{
    // A one-pixel picture is an empty entry.
    if (int64_t(image.Width()) * image.Height() < 2) return 0;
    // Four bytes per pixel, widened to 64 bits before multiplying so that a large picture does not
    // overflow an int. A 512 by 512 picture counts as 1048576 bytes.
    return int64_t(image.Width()) * image.Height() * 4;
}

// The frames as the playback shows them, and the base frame's layer (-1 when it has none).
std::vector<int> PlayFrames(const CDovidEngine* e, int* base)
{
    int bg = 0;
    std::vector<int> frames = e->Animation()->GetFrameLayerIndex_Raster(&bg);
    // Without a base frame the index the list reports is only a default and may name a layer of a frame.
    const bool hasBase = e->Animation()->FirstFrameAlways() &&
                         std::find(frames.begin(), frames.end(), bg) == frames.end() &&
                         e->LayerAt(bg) != nullptr && e->Animation()->GetFrameLayerIndex().size() >= 2;
    *base = hasBase ? bg : -1;
    return frames;
}

// ANDs the alphas of a row together: the result stays 255 only if each one is 255. Testing after
// each row lets a translucent picture stop the scan early.
bool Opaque(const CImage32& image)
{
    for (int y = 0; y < image.Height(); ++y) {
        const TBpp32* row = image.PixelAddressNC(0, y);
        uint8_t all = 255;
        for (int x = 0; x < image.Width(); ++x)
            all &= row[x].a;
        if (all != 255) return false;
    }
    return true;
}

// A one-pixel black border at a quarter strength, on the four edges of the picture.
void DrawBorder(CImage32& image)
{
    const TBpp32 black = TBpp32::FromWord(0xFF000000u);
    const uint8_t alpha = 64;
    const double w = image.Width() >= 3 ? image.Width() : 2;
    const double h = image.Height() >= 3 ? image.Height() : 2;
    // The horizontal lines own the corners and the vertical ones start one pixel inside. At this
    // partial strength a corner drawn twice would come out darker.
    DrawLine(&image, black, alpha, 0, 0, w - 1, 0);
    DrawLine(&image, black, alpha, 0, h - 1, w - 1, h - 1);
    DrawLine(&image, black, alpha, 0, 1, 0, h - 2);
    DrawLine(&image, black, alpha, w - 1, 1, w - 1, h - 2);
}

} // namespace

// The cache gets its full number of entries here, and an entry's index is the frame's position in
// the playing order. A 1 by 1 picture marks an empty entry.
WidgetOnionFrame::WidgetOnionFrame(DialogOnionPlay* o, QWidget* parent)
    : QWidget(parent), owner(o), cache(size_t(kCacheSize))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    picture.Resize(1, 1);
    picture.Fill(TBpp32::FromWord(0));
    for (TEntry& entry : cache)
        entry.picture.Resize(1, 1);
}

void WidgetOnionFrame::SetClock(TTickSource clock)
{
    gClock = clock;
}

// Cache stamps, edit pauses and resize delays use this clock, so replacing it moves them together.
uint64_t WidgetOnionFrame::Now()
{
    return gClock ? gClock() : NTick();
}

// Evicts nothing by itself; the new limit takes effect the next time a picture is stored.
void WidgetOnionFrame::SetCacheBudget(int64_t bytes)
{
    gBudget = bytes;
}

QSize WidgetOnionFrame::sizeHint() const
{
    return QSize(CDovid::MagInt(512), CDovid::MagInt(512));
}

// Empties one entry and takes its bytes off the total, which has to happen before the Resize
// because BytesOf reads the picture's size. An entry that is already empty counts as 0 bytes, so
// forgetting it again is harmless.
void WidgetOnionFrame::Forget(TEntry& entry)
{
    if (shownEntry >= 0 && &cache[size_t(shownEntry)] == &entry) {
        // The picture on show outlives its entry.
        shownEntry = -1;
        // If the copy fails the picture counts as not opaque, so DrawView blends it over a fresh
        // backdrop instead of taking the copy shortcut.
        pictureOpaque = picture.Copy(entry.picture) && entry.opaque;
    }
    heldBytes -= BytesOf(entry.picture);
    entry.picture.Resize(1, 1);
    entry.layerId = -1;
    entry.editId = 0;
    entry.tick = 0;
    entry.order = 0;
    entry.cached = false;
}

void WidgetOnionFrame::InitCache()
{
    for (TEntry& entry : cache)
        Forget(entry);
    heldBytes = 0;
    fromCache = false;
    // No base edit is on record after this, so the next UpdateFrame that finds a settled base
    // layer records its edit id.
    baseEditId = -1;
}

void WidgetOnionFrame::Store(int index, int layerId, uint64_t editId)
{
    TEntry& entry = cache[size_t(index)];
    // Dropping the old content first frees its bytes and keeps this entry out of the search for
    // the oldest. The caller must have set shownEntry to -1; otherwise Forget would copy the old
    // picture over the one about to be stored.
    Forget(entry);
    const int64_t bytes = BytesOf(picture);
    const int64_t budget = Budget();
    // A picture larger than the whole budget is not stored, and the other entries are left alone.
    // With a budget of 10 MB, 9 MB held and a new picture of 2 MB, the loop below drops entries
    // until at most 8 MB remain.
    if (bytes > budget) return;
    // Room is made by dropping the pictures stored longest ago.
    while (heldBytes + bytes > budget) {
        TEntry* oldest = nullptr;
        for (TEntry& e : cache)
            if (e.cached &&
                (!oldest || e.tick < oldest->tick || (e.tick == oldest->tick && e.order < oldest->order)))
                oldest = &e;
        if (!oldest) break;
        Forget(*oldest);
    }
    if (!entry.picture.Copy(picture)) {
        Forget(entry);
        return;
    }
    entry.opaque = pictureOpaque;
    entry.layerId = layerId;
    entry.editId = editId;
    // The time of storing, which a later showing does not renew. The running number in order
    // settles ties between pictures stored in the same tick.
    entry.tick = Now();
    entry.order = ++storeCount;
    entry.cached = true;
    heldBytes += BytesOf(entry.picture);
}

// Returns at least 1, even without a canvas or frames, so the slider's maximum of count minus 1
// cannot become negative.
int WidgetOnionFrame::FrameNum() const
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return 1;
    CDovidEngine* e = c->Canvas()->Engine();
    auto lock = LockDrawing(e);
    int base = -1;
    return std::max(1, int(PlayFrames(e, &base).size()));
}

// Looks at the cached flags only, not at whether a layer has been edited since. When there are
// more frames than entries, only the first kCacheSize positions are checked.
bool WidgetOnionFrame::AllCached() const
{
    const int n = std::min(FrameNum(), kCacheSize);
    for (int i = 0; i < n; ++i)
        if (!cache[size_t(i)].cached) return false;
    return true;
}

// Brings the picture for the requested position up to date and, with advance, counts one playback
// tick. Returns true only when that tick moved the request on to another frame; false covers both
// a frame that is still held and an update that was put off.
bool WidgetOnionFrame::UpdateFrame(bool highQuality, bool advance)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) {
        ShowEmpty();
        lastDocument = nullptr;
        return false;
    }
    // Entries are matched by position, layer id and edit id, which another document could repeat,
    // so a change of canvas clears them all.
    if (c != lastDocument.data()) {
        InitCache();
        lastDocument = c;
    }
    VormelCanvas* vc = c->Canvas();
    const CDovidViewFloating* floating = vc->View() ? vc->View()->Floating() : nullptr;
    CMainServices* m = MainServices();
    // During a drag, a transform or other processing the last picture stays on show and playback
    // does not advance.
    if (vc->MouseDown() || (floating && floating->TransformMode()) || (m && m->isCentralProcessing()) ||
        (vc->Event() && vc->Event()->Busy()))
        return false;

    CDovidEngine* e = vc->Engine();
    // Held until the function returns, so it covers the frame list, the layer lookups and the
    // rasterising.
    auto lock = LockDrawing(e);
    int base = -1;
    const std::vector<int> frames = PlayFrames(e, &base);
    const int n = int(frames.size());
    if (n == 0) {
        ShowEmpty();
        return false;
    }
    // Signed, so that an edit time slightly later than now gives a small negative difference and
    // not a huge unsigned one.
    const int64_t now = int64_t(Now());
    if (base >= 0) {
        const CDovidLayer* b = e->LayerAt(base);
        // The base layer is rasterised with each frame but is not part of an entry's key, so
        // editing it makes all entries stale. Waiting until the edits have settled avoids clearing
        // the cache over and over while someone draws.
        if (int64_t(b->EditID()) != baseEditId && now - int64_t(b->EditTime()) >= int64_t(kBaseSettleMs)) {
            InitCache();
            baseEditId = int64_t(b->EditID());
            requested = 0;
        }
    }
    // Wraps in both directions: with 5 frames, a request of 7 gives 2 and -1 gives 4.
    shown = ((requested % n) + n) % n;
    const CDovidLayer* layer = e->LayerAt(frames[size_t(shown)]);
    const int layerId = layer ? layer->ID() : 0;
    const uint64_t editId = layer ? layer->EditID() : 0;
    const int64_t editTime = layer ? int64_t(layer->EditTime()) : 0;
    fromCache = false;
    // An entry belongs to one position, so an animation with more frames than entries is rendered
    // anew on each update.
    const bool cacheable = n <= kCacheSize;
    if (cacheable) {
        // A layer edited a moment ago is not rendered yet. Playback waits on this frame, because
        // the return comes before the advance.
        if (now - editTime <= int64_t(kEditPauseMs)) return false;
        const TEntry& entry = cache[size_t(shown)];
        // The position alone is not enough: reordering can put another layer there, and an edit
        // changes the edit id.
        if (entry.cached && entry.layerId == layerId && entry.editId == editId) {
            // Shown from the entry itself: a tick copies nothing.
            shownEntry = shown;
            fromCache = true;
        }
    }
    if (!fromCache) {
        // From here on picture is the render target and also what is shown; Store relies on this
        // reset.
        shownEntry = -1;
        // NTick rather than Now(), so the timings in the bench line stay real when the clock has
        // been replaced.
        const uint64_t t0 = NTick();
        CImageTile32 tile;
        if (tile.Resize(e->Width(), e->Height())) RasterAnimation(&tile, e, frames, shown, base);
        const uint64_t t1 = NTick();
        const NRECT fit = FitRect(view.Width(), view.Height(), e->Width(), e->Height());
        picture.Resize(fit.width, fit.height);
        StretchTile(&picture, &tile, 0, 0, picture.Width(), picture.Height(),
                    highQuality ? StretchAverage : StretchNearest);
        const uint64_t t2 = NTick();
        const TBpp32 paper = e->CheckerBG() ? TBpp32::FromWord(0xFFFFFFFFu) : e->BackgroundColor();
        // Flattened before the border is drawn, so the border darkens the paper colour as well as
        // the drawing. Opacity is then measured on the finished pixels.
        picture.Filter(FilterFlatten, paper);
        DrawBorder(picture);
        pictureOpaque = Opaque(picture);
        if (cacheable) Store(shown, layerId, editId);
        if (m)
            m->addBench(QStringLiteral("Cached [%1] Raster %2 ms, Stretch %3 ms")
                            .arg(shown)
                            .arg(t1 - t0)
                            .arg(t2 - t1));
    }
    if (layer && advance) {
        // A layer stays up for FrameNum() ticks: with 3, the first two ticks only count and the
        // third resets the count and moves on. The step past the last frame goes back to 0.
        if (++hold >= layer->FrameNum()) {
            hold = 0;
            requested = requested + 1 >= n ? 0 : requested + 1;
            return true;
        }
    }
    return false;
}

void WidgetOnionFrame::NextFrame()
{
    ++requested;
    if (requested >= FrameNum()) requested = 0;
}

void WidgetOnionFrame::SetActiveFrame(int position)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    CDovidEngine* e = c->Canvas()->Engine();
    int base = -1;
    // Translates a position in the playing order into a layer index, which is what SetActive
    // takes. A position outside the list is ignored.
    const std::vector<int> frames = PlayFrames(e, &base);
    if (position < 0 || position >= int(frames.size())) return;
    {
        CWaitCursorScope wait;
        e->SetActive(frames[size_t(position)]);
        c->onUpdateDirty();
    }
    if (CMainServices* m = MainServices()) m->dovidUpdate(DOVID_UPDATE_LAYERACTIVE);
}

// The view is sized in device pixels, so a widget 480 wide at a ratio of 1.5 gets 720. Cached
// pictures were fitted to the former size and the backdrop is gone with the old contents, so both
// are invalidated. With resetIndices playback also restarts at the first frame and a waiting
// resize counts as done.
void WidgetOnionFrame::Rebuild(bool resetIndices)
{
    const double ratio = devicePixelRatioF();
    view.Resize(std::max(1, int(width() * ratio)), std::max(1, int(height() * ratio)));
    backdropReady = false;
    InitCache();
    update();
    if (resetIndices) {
        requested = shown = 0;
        hold = 0;
        resizeTick = Now();
        resizePending = false;
    }
}

// Acts only once kResizeDelayMs have passed since the last resize event, so dragging the window
// edge does not re-render at each step. True tells the caller that a new picture is needed.
bool WidgetOnionFrame::CheckResize()
{
    if (!resizePending || Now() - resizeTick < kResizeDelayMs) return false;
    Rebuild(true);
    return true;
}

void WidgetOnionFrame::ResizeNow()
{
    Rebuild(true);
}

// Unlike ResizeNow, keeps the current position and leaves a waiting resize in force.
void WidgetOnionFrame::OnResize()
{
    Rebuild(false);
}

void WidgetOnionFrame::resizeEvent(QResizeEvent*)
{
    resizeTick = Now();
    resizePending = true;
}

void WidgetOnionFrame::mousePressEvent(QMouseEvent* event)
{
    if (!owner) return;
    // The left half steps back and the right half forward: at a width of 480, x = 239 is the last
    // column that steps back. The owner ignores both while playing.
    if (std::lround(event->position().x()) < width() / 2)
        owner->SetFramePrev();
    else
        owner->SetFrameNext();
}

void WidgetOnionFrame::ShowEmpty()
{
    shownEntry = -1;
    picture.Resize(1, 1);
    picture.Fill(TBpp32::FromWord(0));
    pictureOpaque = false;
}

void WidgetOnionFrame::DrawView()
{
    const CImage32& shownPicture = Picture();
    const bool opaque = shownEntry >= 0 ? cache[size_t(shownEntry)].opaque : pictureOpaque;
    // Centres the picture: 300 pixels wide in a view of 480, it starts at 240 - 150 = 90.
    const NRECT place(view.Width() / 2 - shownPicture.Width() / 2,
                      view.Height() / 2 - shownPicture.Height() / 2, shownPicture.Width(),
                      shownPicture.Height());
    // An opaque picture blended over anything is the picture itself: over the backdrop kept from the last
    // composition only the hole is written, by a copy.
    if (opaque && backdropReady && backdropHole.Same(&place)) {
        view.Blt(place.x, place.y, &shownPicture);
        return;
    }
    // A translucent picture has to start from a fresh backdrop, or the previous frame would show
    // through it.
    view.Fill(TBpp32::FromWord(0xFFFFFFFFu), TBpp32::FromWord(0xFF808080u));
    CBltInfo<TBpp32> normal(kBltNormal);
    view.Blt(&normal, place.x, place.y, &shownPicture);
    backdropReady = opaque;
    backdropHole = place;
}

void WidgetOnionFrame::paintEvent(QPaintEvent*)
{
    DrawView();
    QPainter p(this);
    view.Display(&p, 0, 0, true);
}

DialogOnionPlay::DialogOnionPlay(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    setContentsMargins(4, 4, 4, 4);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    frame = new WidgetOnionFrame(this, this);
    box->addWidget(frame, 100);
    slider = new QSliderHD;
    slider->setParent(this);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 1);
    slider->setEnabled(false);
    box->addWidget(slider, 1);
    auto* row = new QHBoxLayout;
    comboFps = new QComboBox(this);
    SetFpsCombo(comboFps);
    checkHQ = new QCheckBox(Str(2600), this);
    checkHQ->setChecked(true);
    buttonActive = new QPushButton(Str(2604), this);
    buttonActive->setEnabled(false);
    checkPlay = new QCheckBox(Str(2602), this);
    checkPlay->setChecked(true);
    row->addWidget(comboFps);
    row->addWidget(checkHQ);
    row->addStretch();
    row->addWidget(buttonActive);
    row->addWidget(checkPlay);
    box->addLayout(row, 1);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    // Connected after SetFpsCombo has chosen its row, so building the dialog does not run onCombo
    // or change the document's rate.
    connect(comboFps, &QComboBox::currentIndexChanged, this, &DialogOnionPlay::onCombo);
    connect(checkHQ, &QCheckBox::clicked, this, &DialogOnionPlay::onCheckHQ);
    connect(buttonActive, &QPushButton::clicked, this, &DialogOnionPlay::onButtonActive);
    connect(checkPlay, &QCheckBox::clicked, this, &DialogOnionPlay::onCheckPlay);
    // sliderMoved comes only from the user's drag, so the setValue in UpdateView does not loop
    // back into onSlider.
    connect(slider, &QSlider::sliderMoved, this, &DialogOnionPlay::onSlider);
    timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kFirstPeriodMs);
    connect(timer, &QTimer::timeout, this, &DialogOnionPlay::timerAnim);
    // Ticks may start before the dialog is shown; timerAnim ignores them until it is visible.
    timer->start();
}

QString DialogOnionPlay::Str(int id)
{
    return Trans_StrKV(id);
}

int DialogOnionPlay::GetFps(int index)
{
    // An index outside the table, such as the -1 of an empty selection, gives 8. The result is
    // never 0, which onCombo relies on when it divides by it.
    return index >= 0 && index < kFpsCount ? kRates[index] : 8;
}

// A rate that is not in the table leaves the selection as it is.
void DialogOnionPlay::SetFps(QComboBox* combo, int fps)
{
    for (int i = 0; i < kFpsCount; ++i)
        if (kRates[i] == fps) {
            combo->setCurrentIndex(i);
            return;
        }
}

void DialogOnionPlay::SetFpsCombo(QComboBox* combo)
{
    combo->setMaxVisibleItems(20);
    for (const char* text : kTexts)
        combo->addItem(QString::fromLatin1(text));
    combo->setCurrentIndex(5);
}

QSize DialogOnionPlay::sizeHint() const
{
    return QSize(CDovid::MagInt(480), CDovid::MagInt(320));
}

void DialogOnionPlay::SetFps(int fps)
{
    SetFps(comboFps, fps);
}

void DialogOnionPlay::SetFpsIndex(int index)
{
    comboFps->setCurrentIndex(index);
}

int DialogOnionPlay::GetFpsIndex() const
{
    return comboFps->currentIndex();
}

bool DialogOnionPlay::Playing() const
{
    return checkPlay->isChecked();
}

// Passes advance as false, so showing a chosen frame does not use up any of its hold ticks.
void DialogOnionPlay::SetFrame(int position)
{
    frame->SetFrameIndex(position);
    frame->UpdateFrame(checkHQ->isChecked(), false);
    UpdateView();
}

void DialogOnionPlay::SetFramePrev()
{
    if (Playing()) return;
    const int i = frame->FrameIndex();
    // Stepping back from the first frame wraps to the last: with 5 frames, 0 becomes 4.
    frame->SetFrameIndex(i <= 0 ? frame->FrameNum() - 1 : i - 1);
    frame->UpdateFrame(checkHQ->isChecked(), false);
    UpdateView();
}

void DialogOnionPlay::SetFrameNext()
{
    if (Playing()) return;
    const int i = frame->FrameIndex() + 1;
    frame->SetFrameIndex(i >= frame->FrameNum() ? 0 : i);
    frame->UpdateFrame(checkHQ->isChecked(), false);
    UpdateView();
}

void DialogOnionPlay::InitCache()
{
    frame->InitCache();
}

void DialogOnionPlay::UpdateView()
{
    frame->UpdateView();
    const int n = frame->FrameNum();
    if (slider->maximum() != n - 1) slider->setMaximum(n - 1);
    slider->setValue(frame->LastUpdateFrameIndex());
    if (updateTicks.size() >= 2) {
        // Averages the time between the stored updates: 8 ticks spanning 700 ms give 700 / 7 = 100
        // ms, shown as 10.0 fps. The check for a positive mean avoids dividing by zero when all of
        // them fall in the same millisecond.
        const double mean = double(updateTicks.back() - updateTicks.front()) / double(updateTicks.size() - 1);
        if (mean > 0) {
            QString title = QStringLiteral("[%1/%2] ").arg(frame->LastUpdateFrameIndex() + 1).arg(n);
            if (Playing()) title += QString::number(1000.0 / mean, 'f', 1) + QStringLiteral(" fps, ");
            title += QString::number(frame->CacheMB(), 'f', 2) + QStringLiteral(" MB");
            if (Playing() && n > 0 && !frame->AllCached())
                title += QStringLiteral(" (") + Str(2603) + QStringLiteral(")");
            setWindowTitle(title);
        }
    }
    // Stored after the title is built, so the rate shown covers the updates before this one.
    updateTicks.push_back(WidgetOnionFrame::Now());
    while (updateTicks.size() > size_t(kTitleTicks))
        updateTicks.pop_front();
}

void DialogOnionPlay::onCombo(int index)
{
    const int fps = GetFps(index);
    // Whole milliseconds, rounded down: 24 fps gives 41 and 60 fps gives 16. The rate is also set
    // on the active document's animation.
    timer->setInterval(1000 / fps);
    if (WidgetCanvas* c = ActiveCanvas()) c->Canvas()->Engine()->Animation()->SetFps(fps);
}

void DialogOnionPlay::onSlider(int value)
{
    if (Playing()) return;
    frame->SetFrameIndex(value);
    frame->UpdateFrame(checkHQ->isChecked(), false);
    UpdateView();
}

void DialogOnionPlay::onCheckHQ()
{
    // Quality is not part of an entry's key, so pictures scaled the other way have to be dropped.
    frame->InitCache();
}

void DialogOnionPlay::onButtonActive()
{
    frame->SetActiveFrame(slider->value());
}

// Slider and button work on a frame that stands still, so they are enabled only while playback is
// off.
void DialogOnionPlay::onCheckPlay()
{
    const bool playing = Playing();
    slider->setEnabled(!playing);
    buttonActive->setEnabled(!playing);
}

void DialogOnionPlay::timerAnim()
{
    if (!isVisible()) return;
    if (WidgetCanvas* c = ActiveCanvas()) {
        VormelCanvas* vc = c->Canvas();
        if ((vc->Event() && vc->Event()->Busy()) || !vc->Engine()->Animation()->Enabled()) return;
    }
    // Checked before playback and also while paused, since a resized view needs a new picture
    // either way. With no resize due, a paused dialog does nothing on a tick.
    if (frame->CheckResize()) {
        {
            CWaitCursorScope wait;
            frame->UpdateFrame(checkHQ->isChecked(), false);
        }
        UpdateView();
    } else if (Playing()) {
        frame->UpdateFrame(checkHQ->isChecked(), true);
        UpdateView();
    }
}

void DialogOnionPlay::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    // Sizes the view at once and clears the resize that showing may have queued, so the first
    // frame appears without the delay.
    frame->ResizeNow();
    frame->SetFrameIndex(0);
    frame->UpdateFrame(checkHQ->isChecked(), false);
    UpdateView();
    timerAnim();
}

void DialogOnionPlay::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogOnionPlay::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMaximized()) frame->MarkRebuild();
}
