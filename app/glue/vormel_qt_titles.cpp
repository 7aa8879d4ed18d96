/*
 * Builds the texts of the canvas windows' titles and of the status bar, and answers questions
 * about the open canvases by walking the host's sub-windows. Status text passes through two
 * stages: updateStatusTitle gathers facts, formats them and marks a change, and applyStatusTitle
 * later shows the stored text. The undo size takes a longer way: updateWindowTitle leaves it with
 * the host as text, and the status line picks it up from there. Document facts are read under the
 * drawing lock.
 */
#include <QFileInfo>
#include <QMdiSubWindow>

#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_host.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/glue/vormel_qt_internal.h"
#include "app/strings/main_texts.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"

namespace vesk {

namespace {

const QString kSeparator = QStringLiteral("   ");

// A length in centimetres to one decimal, in its shortest form ("21", "29.7").
QString Centimetres(int pixels, int dpi)
{
    // Rounding is done in tenths: 20.997 cm becomes 209.97, then 210, and prints as "21", because
    // the 'g' format drops trailing zeros.
    const double tenths = NRoundHalfAway(Pixel2Cm(double(pixels), dpi) * 10.0);
    return QString::number(tenths / 10.0, 'g', 6);
}

QString Text(const std::wstring& s)
{
    return QString::fromStdWString(s);
}

} // namespace

QString NStatusText(const TStatusFacts& f)
{
    QString keys;
    if (f.space) keys += QStringLiteral("[Space] ");
    if (f.control) keys += QStringLiteral("[Ctrl] ");
    if (f.shift) keys += QStringLiteral("[Shift] ");
    if (f.alt) keys += QStringLiteral("[Alt] ");
    if (!keys.isEmpty()) keys += kSeparator;
    // Runs while the string holds nothing but key marks, so the replacement cannot touch the undo
    // text or captions added below.
    ReplaceKeyboardName(keys);

    QString s = keys;
    s += QString::number(f.width) + " * " + QString::number(f.height) + " pixel" + kSeparator;
    s += "(" + Centimetres(f.width, f.dpi) + " * " + Centimetres(f.height, f.dpi) + " cm)" + kSeparator;
    s += QString::number(f.dpi) + " dpi" + kSeparator;
    // The percentage is cut, not rounded: a zoom of 0.6667 shows as 66 %.
    s += QString::number(int(f.zoom * 100.0)) + " %";
    if (f.mirror) s += " " + Trans_StrMain(50);
    s += kSeparator;
    if (!f.undoText.isEmpty()) s += "[Undo " + f.undoText + "]" + kSeparator;
    if (!f.fpsText.isEmpty()) s += f.fpsText + " fps " + kSeparator;
    s += f.caption1 + kSeparator;
    s += f.caption2 + kSeparator;
    return s;
}

QList<QWidget*> VormelQt::getCanvasList() const
{
    QList<QWidget*> out;
    if (host == nullptr) return out;
    for (QMdiSubWindow* sub : host->SubWindows())
        if (QWidget* canvas = host->CanvasOf(sub)) out << canvas;
    return out;
}

// The one-based place of this canvas among those that share its document data, in sub-window
// order. With windows A, B, C where A and C share data, C gets 2 and B gets 1. Without a host or
// controller the answer is 1.
int VormelQt::refNumber(QWidget* canvas) const
{
    int n = 1;
    if (host == nullptr) return n;
    const VormelCanvas* self = host->Controller(canvas);
    if (self == nullptr) return n;
    for (QWidget* other : getCanvasList()) {
        if (other == canvas) break;
        const VormelCanvas* c = host->Controller(other);
        if (c != nullptr && c->Data() == self->Data()) ++n;
    }
    return n;
}

QMdiSubWindow* VormelQt::checkAlreadyOpen(const QString& path) const
{
    if (host == nullptr) return nullptr;
    for (QMdiSubWindow* sub : host->SubWindows()) {
        const VormelCanvas* c = host->Controller(host->CanvasOf(sub));
        if (c == nullptr || c->Engine() == nullptr) continue;
        // An exact text comparison: the path must be spelled as the engine keeps it, separators
        // and case included.
        if (Text(c->Engine()->FileName()) == path) return sub;
    }
    return nullptr;
}

bool VormelQt::hasOpenChild() const
{
    return !getCanvasList().isEmpty();
}

void VormelQt::updateWindowTitle(QWidget* canvas)
{
    if (host == nullptr || canvas == nullptr) return;
    VormelCanvas* c = host->Controller(canvas);
    if (c == nullptr || c->Engine() == nullptr) return;
    const CDovidEngine* e = c->Engine();

    QString title;
    uint64_t undoSize = 0;
    {
        // The title is finished and the undo size copied out inside this block; the host's texts
        // and window titles are set after the lock is released.
        auto lock = LockDrawing(e);
        const QString name = Text(e->FileName());
        // "Untitled" is the file name of a document never saved, which the commands test for; the window
        // shows it in the current language.
        const bool untitled = name == QLatin1String("Untitled");
        title = untitled ? Trans_StrMain(72) : QFileInfo(name).fileName();
        if (fullPath && !untitled) title += " - " + name;
        if (c->Manager()->ReferenceCount(c->Data()) > 1) title += " #" + QString::number(refNumber(canvas));
        const CDovidEngineCMS* cms = e->CMS();
        if (cms != nullptr && cms->Enabled() && cms->HasProfileRGB()) {
            // While soft proofing, the CMYK profile is named, but only if there is one; otherwise
            // the RGB name stands.
            const std::string profile = cms->CMYKSoftProof() && cms->HasProfileCMYK() ? cms->ProfileNameCMYK()
                                                                                      : cms->ProfileNameRGB();
            title += "  [" + QString::fromStdString(profile) + "]";
        }
        if (host->ShowCanvasMemory()) title += " [" + Text(VormelCanvas::MemoryString(e->SizeActual())) + "]";
        undoSize = c->Data()->Undo() != nullptr ? c->Data()->Undo()->Size() : 0;
        if (e->LC16()) title += QStringLiteral(" (16 bit/ch)");
    }
    // Cleared first, so that an undo size of zero leaves an empty text, for which NStatusText
    // drops the whole "[Undo ...]" part.
    host->SetUndoMemoryText(canvas, QString());
    if (undoSize != 0) host->SetUndoMemoryText(canvas, Text(VormelCanvas::MemoryString(undoSize)));

    for (QMdiSubWindow* sub : host->SubWindows()) {
        if (host->CanvasOf(sub) != canvas) continue;
        if (host->WindowTitle(sub) != title) host->SetWindowTitle(sub, title);
        break;
    }
}

void VormelQt::updateStatusTitle()
{
    QString text;
    QWidget* canvas = host != nullptr ? host->ActiveCanvas() : nullptr;
    VormelCanvas* c = canvas != nullptr ? host->Controller(canvas) : nullptr;
    // With no usable canvas the text stays empty, and passing it on below replaces the line of the
    // canvas shown before.
    if (c != nullptr && c->Engine() != nullptr) {
        TStatusFacts f;
        f.space = IsKeydown(Qt::Key_Space);
        f.control = IsKeydown(Qt::Key_Control);
        f.shift = IsKeydown(Qt::Key_Shift);
        f.alt = IsKeydown(Qt::Key_Alt);
        {
            const CDovidEngine* e = c->Engine();
            auto lock = LockDrawing(e);
            f.width = e->Width();
            f.height = e->Height();
            f.dpi = e->Dpi();
            if (const CDovidViewInfo* info = c->View() != nullptr ? c->View()->Info() : nullptr) {
                f.zoom = info->Zoom();
                f.mirror = info->UseMirror();
            }
            if (const CDovidEvent* ev = c->Event()) {
                f.caption1 = Text(ev->Caption1());
                f.caption2 = Text(ev->Caption2());
            }
        }
        f.undoText = host->UndoMemoryText(canvas);
        f.fpsText = fpsText;
        text = NStatusText(f);
    }
    updateStatusTitle(text);
}

void VormelQt::updateStatusTitle(const QString& text)
{
    // Only a different text raises the flag, so frequent calls with unchanged facts cause no
    // repaint of the status bar.
    if (text == statusText) return;
    statusText = text;
    statusChanged = true;
}

void VormelQt::applyStatusTitle()
{
    if (host != nullptr) {
        QWidget* canvas = host->ActiveCanvas();
        const VormelCanvas* c = canvas != nullptr ? host->Controller(canvas) : nullptr;
        // Touching the status bar during a stroke would cost the stroke its smoothness.
        if (c != nullptr && c->Brushing()) return;
    }
    // The return during a stroke above leaves the flag set, so the latest text appears with the
    // first call after the stroke.
    if (!statusChanged) return;
    if (host != nullptr && host->StatusBarVisible()) host->ShowStatusMessage(statusText);
    statusChanged = false;
}

// Turns a frame time into a rate by whole-number division: 16 ms gives "62", 8 ms or less "120+",
// more than 1000 ms "0". Zero means no measurement and leaves the text empty, which keeps the rate
// out of the status line.
void VormelQt::setFpsMs(uint64_t ms)
{
    fpsText.clear();
    if (ms == 0) return;
    if (ms <= 8)
        fpsText = QStringLiteral("120+");
    else if (ms <= 1000)
        fpsText = QString::number(1000 / ms);
    else
        fpsText = QStringLiteral("0");
}

} // namespace vesk
