// The animation playback window: the frames of the active document (each top-level layer is one frame)
// played in a loop at a chosen rate, stepped through by hand while not playing, and one of them made the
// active layer. Its picture area keeps the rendered frames so that a loop composites each frame once.
//
// The frame-rate list is shared with the other places that ask for a rate (the animation tab of the
// new-canvas dialog): thirteen rates from 60 down to 1 frame a second.
//
// Threads: the UI thread.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <vector>

#include "vesk/core/tick.h"
#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSliderHD;
class QTimer;
class WidgetCanvas;
class DialogOnionPlay;

// The picture area: the current frame scaled into the widget and flattened, over a grey gradient.
class WidgetOnionFrame : public QWidget
{
    Q_OBJECT
public:
    // Frame positions that get a cache entry; a longer animation plays uncached.
    static constexpr int kCacheSize = 1024;
    // What the stored pictures may hold together; storing beyond it drops the oldest stored first.
    static constexpr int64_t kCacheBudget = int64_t(2) << 30;
    // A frame edited this recently is not rendered again (the playback waits on it).
    static constexpr uint64_t kEditPauseMs = 999;
    // The base frame's edit clears the cache once it has been still this long.
    static constexpr uint64_t kBaseSettleMs = 1001;
    // The rebuild after a resize waits until the size has been still this long.
    static constexpr uint64_t kResizeDelayMs = 250;

    WidgetOnionFrame(DialogOnionPlay* owner, QWidget* parent);

    QSize sizeHint() const override;

    // Brings the picture up to date with the requested frame; true when the playback moved on to the
    // next frame. Refused (false, nothing changed) while the canvas is busy with input or a long command.
    bool UpdateFrame(bool highQuality, bool advance);
    void NextFrame();
    // That frame's top-level layer becomes the active layer.
    void SetActiveFrame(int position);
    // The delayed rebuild after resizing: true when it ran. ResizeNow runs it at once.
    bool CheckResize();
    void ResizeNow();
    void MarkRebuild() { resizePending = true; }
    // The view re-sized and the cache emptied, the frame positions kept.
    void OnResize();
    void InitCache();

    void SetFrameIndex(int index) { requested = index; }
    int FrameIndex() const { return requested; }
    int LastUpdateFrameIndex() const { return shown; }
    // Frames of the active document; 1 without one.
    int FrameNum() const;
    // Whether the first n entries are all cached (true for n <= 0).
    bool AllCached() const;
    void UpdateView() { update(); }

    // The pictures the cache holds: bytes, and megabytes as the title shows them.
    int64_t CacheBytes() const { return heldBytes; }
    double CacheMB() const { return double(heldBytes) / 1048576.0; }
    bool FromCache() const { return fromCache; }
    // The picture on show: a cache entry's own (shown without a copy) or the one rendered last.
    const vesk::CImage32& Picture() const
    {
        return shownEntry >= 0 ? cache[size_t(shownEntry)].picture : picture;
    }
    const vesk::CImageView& View() const { return view; }

    // The tick that times edits, the settle of the base frame, the resize delay and the title's rate
    // (null: vesk::NTick). The cache budget in bytes (negative: the built-in one). Tests set both.
    static void SetClock(vesk::TTickSource clock);
    static uint64_t Now();
    static void SetCacheBudget(int64_t bytes);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TEntry
    {
        vesk::CImage32 picture;
        int layerId = -1;
        uint64_t editId = 0;
        uint64_t tick = 0;
        uint64_t order = 0; // breaks ties of equal ticks: the store's sequence number
        bool cached = false;
        bool opaque = false; // every pixel of the picture has full alpha
    };

    void Rebuild(bool resetIndices);
    void Forget(TEntry& entry);
    void Store(int index, int layerId, uint64_t editId);
    // A one-pixel transparent picture of its own on show.
    void ShowEmpty();
    void DrawView();

    DialogOnionPlay* owner; // not owned
    std::vector<TEntry> cache;
    int64_t heldBytes = 0;
    uint64_t storeCount = 0;
    bool fromCache = false;
    // Tracked, so that a document opened where a closed one lived is not taken for it.
    QPointer<WidgetCanvas> lastDocument;
    vesk::CImageView view;
    vesk::CImage32 picture;
    bool pictureOpaque = false;
    // The cache entry whose picture is on show, -1 when it is picture.
    int shownEntry = -1;
    // Set after DrawView composed an opaque picture at backdropHole over the backdrop: the view keeps the
    // backdrop everywhere else, so the next opaque picture of that place is copied into the hole alone.
    bool backdropReady = false;
    vesk::NRECT backdropHole;
    int requested = 0;
    int shown = 0;
    int64_t baseEditId = -1;
    int hold = 0;
    uint64_t resizeTick = 0;
    bool resizePending = true;
};

class DialogOnionPlay : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFpsCount = 13;

    explicit DialogOnionPlay(QWidget* parent);
    static QString Str(int id);

    // The rate of a list entry; 8 for an index outside the list.
    static int GetFps(int index);
    // Selects the entry of that rate; a rate not in the list leaves the box as it is.
    static void SetFps(QComboBox* combo, int fps);
    // Fills the box with the rates and their frame times, showing at most 20, and selects 10 fps.
    static void SetFpsCombo(QComboBox* combo);

    QSize sizeHint() const override;

    void SetFps(int fps);
    void SetFpsIndex(int index);
    int GetFpsIndex() const;
    // Shows a frame position (without advancing the playback).
    void SetFrame(int position);
    // One frame back or forward, wrapping; ignored while playing.
    void SetFramePrev();
    void SetFrameNext();
    void InitCache();
    // Repaints the picture, follows the frame count and position with the slider and writes the title.
    void UpdateView();
    bool Playing() const;

    WidgetOnionFrame* frame = nullptr;
    QSliderHD* slider = nullptr;
    QComboBox* comboFps = nullptr;
    QCheckBox* checkHQ = nullptr;
    QPushButton* buttonActive = nullptr;
    QCheckBox* checkPlay = nullptr;
    QTimer* timer = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onCombo(int index);
    void onSlider(int value);
    void onCheckHQ();
    void onButtonActive();
    void onCheckPlay();
    void timerAnim();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::deque<uint64_t> updateTicks;
};
