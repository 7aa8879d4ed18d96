/*
 * Implements the custom-drawn and composite widgets of the stroke editor, a wheel filter for
 * combos and two colour callbacks. Most of the code looks up the open editor dialog anew on each
 * use, and from it the brush, stroke layer and tip, so a missing editor or brush has to be handled
 * at each call. User input changes the stroke or tip and then goes back through the dialog, which
 * is told of a new tip index, a moved tip or a changed brush. The gradient swatch differs in that
 * it works on a stroke pointer and a gradient copy of its own. The texture previews remember what
 * they last drew and skip repeated work.
 */
#include "app/brush_editor/widget_brush_edit_stroke_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/brush_editor/widget_brush_edit_pp.h"
#include "app/brush_editor/widget_brush_edit_stroke_internal.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/glue/vormel_manager.h"
#include "app/panels/panel_frame.h"
#include "app/widgets/app_resources.h"
#include "app/widgets/image_widgets.h"
#include "app/widgets/small_widgets.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/base/image_open.h"
#include "engine/base/ui_draw.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/brush_resource.h"
#include "engine/document/dovid_control.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/string_convert.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image_blit.h"
#include "vesk/raster/line_draw.h"
#include "vesk/transform/resample.h"

using vesk::CDovid;
using vesk::TBpp32;

namespace {

vesk::CBrushInfo* EditedBrush()
{
    DialogBrushEdit* d = GetBrushEdit();
    return d ? d->BrushInfo() : nullptr;
}

// Returns null when there is no editor, no brush or the layer index lies outside 0 to
// StrokeLayerNum - 1, so callers must test the result. The pointer leads into the brush's own
// array; fetch it again for each use instead of keeping it, since the edited brush or layer can
// change.
vesk::CBrushUnifiedStroke* EditedStroke()
{
    DialogBrushEdit* d = GetBrushEdit();
    vesk::CBrushInfo* b = d ? d->BrushInfo() : nullptr;
    if (!b) return nullptr;
    const int s = d->StrokeIndex();
    return s >= 0 && s < vesk::CBrushUnified::StrokeLayerNum ? &b->unified.strokes[s] : nullptr;
}

} // namespace

void IgnoreWheelEventFilter::Install(QComboBox* combo)
{
    // The filter is created as a child of the combo, so Qt deletes it together with the combo and
    // nobody has to keep the pointer.
    combo->installEventFilter(new IgnoreWheelEventFilter(combo));
}

bool IgnoreWheelEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the event before the combo sees it, so turning the wheel over a closed
    // combo doesn't change its value. The opened list is a separate widget and still scrolls.
    if (event->type() == QEvent::Wheel) return true;
    return QObject::eventFilter(watched, event);
}

WidgetBrushTipList::WidgetBrushTipList(QWidget* parent) : QWidget(parent)
{
    // The bar is in no layout; updateScrollBar places it by hand along the bottom edge.
    scrollBar = new QScrollBar(Qt::Horizontal, this);
    scrollBar->setFocusPolicy(Qt::NoFocus);
    connect(scrollBar, &QScrollBar::valueChanged, this, &WidgetBrushTipList::onSliderChanged);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

QSize WidgetBrushTipList::sizeHint() const
{
    // The height is one cell of 40 plus the scroll bar's 20, before scaling. Change it together
    // with CellSize and the bar height in updateScrollBar.
    return QSize(CDovid::MagInt(100), CDovid::MagInt(60));
}

int WidgetBrushTipList::CellSize()
{
    return CDovid::MagInt(40);
}

// Gives 0 when no stroke can be found, which makes painting skip the cells and makes presses count
// as outside.
int WidgetBrushTipList::TipCount() const
{
    const vesk::CBrushUnifiedStroke* s = EditedStroke();
    return s ? s->TipNum() : 0;
}

// Also gives 0 without an editor, so 0 alone doesn't prove that a tip exists.
int WidgetBrushTipList::ActiveIndex() const
{
    DialogBrushEdit* d = GetBrushEdit();
    return d ? d->TipIndex() : 0;
}

// The range depends on the number of tips as well as on the width, so this has to run after tips
// are added or removed, not just after a resize.
void WidgetBrushTipList::updateScrollBar()
{
    const int bar = CDovid::MagInt(20);
    scrollBar->setGeometry(0, height() - bar, width(), bar);
    vesk::FitScrollBar(scrollBar, TipCount(), CellSize(), width());
}

// Turns a widget x into a cell number and the offset inside that cell. With cells of 40 and the
// bar at 30, x = 100 gives 130, so cell 3 and offset 10. The cell isn't checked against the tip
// count, and a negative sum rounds towards zero: -5 gives cell 0 with offset -5.
std::pair<int, int> WidgetBrushTipList::posIndex(int x) const
{
    const int c = CellSize();
    const int p = x + scrollBar->value();
    return {p / c, p % c};
}

void WidgetBrushTipList::onSliderChanged(int)
{
    update();
}

void WidgetBrushTipList::resizeEvent(QResizeEvent*)
{
    // The preview renderer is made anew with the current pixel ratio, and the back image takes the
    // widget's size. paintEvent draws into that image without sizing it, so this must have run
    // first.
    preview = vesk::CBrushPreview(devicePixelRatioF());
    view.Resize(width(), height());
    updateScrollBar();
}

void WidgetBrushTipList::paintEvent(QPaintEvent*)
{
    const int c = CellSize();
    const int s = scrollBar->value();
    // Clears the whole back image, so the space beside and below the cells keeps nothing from the
    // previous frame or scroll position.
    view.Fill(TBpp32::FromWord(0xFF808080));
    DialogBrushEdit* d = GetBrushEdit();
    const vesk::CBrushInfo* brush = d ? d->BrushInfo() : nullptr;
    const int n = TipCount();
    if (brush && n > 0) {
        const int layer = d->StrokeIndex();
        const TBpp32 fore = vesk::CDovidUI::BrushColorFore();
        // The frame size is held at 2 for tiny cells, so that o - 1 and o - 2 below don't become
        // negative.
        const int o = c < 3 ? 2 : c;
        vesk::CImage32 cell;
        for (int i = 0; i < n; ++i) {
            if (!cell.Resize(c, c)) break;
            cell.Fill(vesk::CDovidUI::BrushColorBG());
            preview.DrawUnifiedTip(brush, &cell, layer, i, fore);
            // Cells are placed relative to the scroll position: cell 3 of size 40 with the bar at
            // 30 starts at x = 90. Cells scrolled out to the left get a negative x.
            const int x0 = i * c - s;
            view.Blt(x0, 0, &cell);
            // Neighbouring cells share one border line: the right edge of a cell falls on the left
            // edge of the next, while the last cell stays within its own width. Three cells of 40
            // without scrolling have right edges at 40, 80 and 119.
            const int x1 = x0 + (i + 1 < n ? o : o - 1);
            vesk::DrawLine(&view, fore, 255, x0, 0, x1, 0);
            vesk::DrawLine(&view, fore, 255, x0, o - 1, x1, o - 1);
            vesk::DrawLine(&view, fore, 255, x0, 1, x0, o - 2);
            vesk::DrawLine(&view, fore, 255, x1, 1, x1, o - 2);
        }
        const int a = d->TipIndex();
        // Drawn after all cells so that no later cell covers it, and one pixel wider than a cell
        // to take in the shared border line.
        vesk::DrawRectFrame(&view, a * c - s, 0, c + 1, c, vesk::UIColorHighlight(), 255, CDovid::MagInt(2));
        // A dragFrom of -1 means that no drag is under way. Otherwise a half-transparent red frame
        // marks the cell where the dragged tip would go.
        if (dragFrom != -1) {
            const int x0 = dragTo * c - s;
            const TBpp32 red = TBpp32::FromWord(0xFFFF0000);
            vesk::DrawLine(&view, red, 128, x0, 0, x0 + c - 1, 0);
            vesk::DrawLine(&view, red, 128, x0, c - 1, x0 + c - 1, c - 1);
            vesk::DrawLine(&view, red, 128, x0, 1, x0, c - 2);
            vesk::DrawLine(&view, red, 128, x0 + c - 1, 1, x0 + c - 1, c - 2);
        }
    }
    QPainter painter(this);
    view.Display(&painter, 0, 0, false);
}

void WidgetBrushTipList::mousePressEvent(QMouseEvent* event)
{
    mouseX = int(std::lround(event->position().x()));
    const int i = (mouseX + scrollBar->value()) / CellSize();
    // A press beside the cells leaves dragFrom at -1, so the moves and the release that follow are
    // ignored too.
    if (i < 0 || i >= TipCount()) return;
    // Source and target start equal, so the drop frame first appears on the pressed cell itself.
    dragFrom = dragTo = i;
    if (DialogBrushEdit* d = GetBrushEdit()) d->SetTipIndex(i);
    update();
}

void WidgetBrushTipList::mouseMoveEvent(QMouseEvent* event)
{
    mouseX = int(std::lround(event->position().x()));
    if (dragFrom == -1) return;
    // The target follows the pointer itself, not the last paint, which may not have come yet.
    dragTo = (mouseX + scrollBar->value()) / CellSize();
    update();
}

void WidgetBrushTipList::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragFrom == -1) return;
    mouseX = int(std::lround(event->position().x()));
    dragTo = (mouseX + scrollBar->value()) / CellSize();
    // The drag state is copied and cleared before the dialog is called, so anything that call sets
    // off, such as a repaint, no longer sees a drag.
    const int from = dragFrom, to = dragTo;
    dragFrom = dragTo = -1;
    // The target comes first and the source second. A plain click also ends here, with both equal,
    // so InsertTip is called for it as well.
    if (DialogBrushEdit* d = GetBrushEdit()) d->InsertTip(to, from);
    update();
}

WidgetGradStroke::WidgetGradStroke(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setContentsMargins(4, 4, 4, 4);
    setCursor(Qt::PointingHandCursor);
    NInitAppResources();
    NGearImage(gear, 1);
    // Recolours the pixels that the line above loaded, so it has to come after it.
    vesk::CDovidUI::ApplyGearColor(gear);
}

QSize WidgetGradStroke::sizeHint() const
{
    return QSize(CDovid::MagInt(200), CDovid::MagInt(40));
}

// Without a stroke, or when the stroke doesn't draw with a gradient, the swatch stays plain grey
// and has no gear. The gradient shown is maker, not stroke->grad, so the two must be set together.
void WidgetGradStroke::Draw(vesk::CImage32& image)
{
    image.Fill(TBpp32::FromWord(0xFF808080));
    if (!stroke || !stroke->DrawColorGrad()) return;
    vesk::CDovidControl* c = vesk::AM()->Control();
    // The document's current foreground and background colours are read at each paint, so a colour
    // change shows up here only after a repaint.
    vesk::CDovidUI::DrawGradPreview(image, vesk::GradColorMap, maker.GetType(), maker.GetSpread(), c->Color(),
                                    c->ColorBG(), maker, map32, map64);
    vesk::CBltInfo<TBpp32> info(vesk::kBltNormalDA);
    // Puts the gear at the right edge, centred vertically: in a 200 by 40 swatch, a gear of 16 by
    // 16 lands at x = 184, y = 12.
    image.Blt(&info, image.Width() - gear.Width(), image.Height() / 2 - gear.Height() / 2, &gear, 0, 0,
              gear.Width(), gear.Height());
}

void WidgetGradStroke::paintEvent(QPaintEvent*)
{
    vesk::CImageView image(width(), height());
    Draw(image);
    QPainter painter(this);
    image.Display(&painter, 0, 0, false);
}

void WidgetGradStroke::Choose(const vesk::CGradMapMaker& chosen)
{
    if (!stroke) return;
    maker = chosen;
    // The import file name is dropped and the spread forced to GradPad, so the stored gradient can
    // differ from what the dialog returned. Both changes are made before the copy to the stroke,
    // which keeps swatch and stroke equal.
    maker.SetImportFileName(vesk::nstring());
    maker.SetSpread(vesk::GradPad);
    stroke->grad = maker;
    update();
    // Called after the stroke holds the new gradient, so the dialog works with the new value and
    // not the old one.
    if (DialogBrushEdit* d = GetBrushEdit()) d->setBrushInfo();
    WidgetBrushList::AddDebug(QString::fromStdWString(maker.GetName()));
}

void WidgetGradStroke::mousePressEvent(QMouseEvent*)
{
    auto* dialog = new DialogGradEdit(window());
    dialog->SetMode(2);
    // exec runs its own event loop, so stroke is tested after it returns and not before. The
    // chosen gradient is copied by Choose while the dialog still exists, because Maker returns a
    // pointer that may belong to it.
    if (dialog->exec() == QDialog::Accepted && stroke)
        if (const vesk::CGradMapMaker* chosen = dialog->Maker()) Choose(*chosen);
    delete dialog;
}

QString WidgetTexture::Str(int n)
{
    return DialogBrushEdit::Str(n);
}

// Shared by the constructor and the preview update, so both use the same scaled box.
int WidgetTexture::PreviewBox()
{
    return CDovid::MagInt(196);
}

WidgetTexture::WidgetTexture(QWidget* parent) : QWidget(parent)
{
    using namespace stroke_pages;
    groupTexture = new QGroupBox(this);
    auto* g = new QVBoxLayout(groupTexture);
    g->setContentsMargins(CDovid::MagInt(20), CDovid::MagInt(8), 0, CDovid::MagInt(8));
    checkTextureEnabled = CheckRow(g, Str(1464));
    comboTextureFile = new QComboBox;
    comboTextureFile->setMaxVisibleItems(40);
    // Sizes the combo by its minimum contents length and not by its longest entry, so long texture
    // file names don't widen the page.
    comboTextureFile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Row(g, Str(1465), comboTextureFile);
    buttonTextureGallery = new QPushButton(Str(1371));
    ButtonRow(g, buttonTextureGallery);
    comboTextureTarget = ComboRow(g, Str(1460), {1461, 1462});
    comboTextureOp = ComboRow(g, Str(1467), {1468, 1469, 1470});
    comboTextureOp->setMaxVisibleItems(40);
    const int box = PreviewBox();
    // Both images get their size and grey fill before the views receive their addresses, so the
    // first paint already has a full box to show.
    imageSource.Resize(box, box);
    imageSource.Fill(TBpp32::FromWord(0xFF808080));
    imageProcessed.Resize(box, box);
    imageProcessed.Fill(TBpp32::FromWord(0xFF808080));
    viewSource = new WidgetImage32(&imageSource, nullptr);
    viewProcessed = new WidgetImage32(&imageProcessed, nullptr);
    for (auto [caption, view] : {std::pair{1475, viewSource}, std::pair{1476, viewProcessed}}) {
        Row(g, QString(), new QLabel(Str(caption)));
        Row(g, QString(), view);
    }
    // The start value and the start text are separate arguments here and in the rows below, so a
    // changed default needs both edited.
    sliderTextureBright = SliderRow(g, 1477, -100, 100, 0, valueTextureBright, QStringLiteral("0"));
    sliderTextureContrast = SliderRow(g, 1478, -100, 100, 0, valueTextureContrast, QStringLiteral("0"));
    buttonTextureBCReset = new QPushButton(Str(1520));
    ButtonRow(g, buttonTextureBCReset);
    checkTextureInvert = CheckRow(g, Str(1479));
    checkTextureInvertErasing = new QCheckBox(Str(1486));
    Row(g, QString(), checkTextureInvertErasing);
    sliderTextureEffect = SliderRow(g, 1480, 0, 100, 100, valueTextureEffect, QStringLiteral("100 %"));
    Gap(g, CDovid::MagInt(8));
    g->addWidget(new QLabel(Str(1481)));
    inputTextureEffect = Inputs(this);
    g->addWidget(inputTextureEffect);
    // The range starts at 10, not 0, so the size factor can't be set to zero from here.
    sliderTextureSizeMul = SliderRow(g, 1482, 10, 400, 100, valueTextureSizeMul, QStringLiteral("100 %"));
    checkTextureRandomOfs = CheckRow(g, Str(1483));
    buttonTextureReset = new QPushButton(Str(1485));
    Row(g, Str(1484), buttonTextureReset);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(groupTexture);
}

// Uses the position in gTextureFiles as the combo index, so the combo must have been filled from
// that list in the same order. A name that isn't in the list leaves the current entry selected.
void WidgetTexture::SetActiveTexture(const std::wstring& name)
{
    const QString wanted = QString::fromStdWString(name);
    const QStringList& files = DialogBrushEdit::gTextureFiles;
    for (int i = 0; i < files.size(); ++i)
        if (files[i] == wanted) {
            comboTextureFile->setCurrentIndex(i);
            return;
        }
}

void WidgetTexture::SetActiveTexture(int stroke)
{
    vesk::CBrushInfo* b = EditedBrush();
    if (!b || stroke < 0 || stroke >= vesk::CBrushUnified::StrokeLayerNum) return;
    // Refills the combo first, since the selection that follows relies on its entries matching the
    // file list.
    DialogBrushEdit::InitTextureCombo(comboTextureFile, false);
    SetActiveTexture(b->unified.strokes[stroke].textureFile);
}

void WidgetTexture::enableDisable()
{
    const bool on = checkTextureEnabled->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{
             comboTextureFile, comboTextureTarget, comboTextureOp, sliderTextureEffect, sliderTextureSizeMul,
             sliderTextureBright, buttonTextureBCReset, sliderTextureContrast, checkTextureInvert,
             checkTextureInvertErasing, checkTextureRandomOfs, buttonTextureReset})
        w->setEnabled(on);
    // Needs the texture to be on and the first target to be selected, so this method must run
    // after a change of either control. With the second target chosen, the inputs are disabled
    // even though the texture is on.
    inputTextureEffect->setEnabled(on && comboTextureTarget->currentIndex() == 0);
}

void WidgetTexture::updateTextureWidget(int stroke)
{
    if (stroke < 0 || stroke >= vesk::CBrushUnified::StrokeLayerNum) return;
    vesk::CDovidBrushResource* r = vesk::AM()->Control()->BrushResource();
    // Loading and enabling both ask for the previews; they are drawn again only when what they show
    // changed: another brush or layer, a texture loaded or processed anew, the texture turned on or off.
    const vesk::CBrushInfo* b = EditedBrush();
    if (b) {
        const vesk::CBrushUnifiedStroke& s = b->unified.strokes[stroke];
        // Anything new that the previews come to depend on belongs in this key as well, or a
        // change to it would leave the old picture standing. A second call with nothing changed
        // returns before any scaling is done.
        const TPreviewKey key{b->uniqueId,
                              stroke,
                              s.textureEditId,
                              s.texture2EditId,
                              s.TextureEnabled(),
                              s.textureFile,
                              r->Texture(stroke).Width(),
                              r->Texture(stroke).Height(),
                              r->Texture2(stroke).Width(),
                              r->Texture2(stroke).Height()};
        if (drawn && key == *drawn) return;
        drawn = key;
    }
    // The first pair shows the texture as loaded, the second the processed one. With no brush the
    // key is skipped, and both are redrawn as grey boxes.
    updateTextureWidget(stroke, &r->Texture(stroke), &imageSource, viewSource);
    updateTextureWidget(stroke, &r->Texture2(stroke), &imageProcessed, viewProcessed);
}

void WidgetTexture::updateTextureWidget(int stroke, const vesk::CImage8* texture, vesk::CImage32* preview,
                                        WidgetImage32* view)
{
    // Every preview fits the same box, whatever size the previous one left the widget at.
    const int box = PreviewBox();
    if (!preview->Resize(box, box)) return;
    WidgetBrushList::AddDebug(QStringLiteral("updateTextureWidget: %1 * %2").arg(box).arg(box));
    const uint64_t t0 = WidgetBrushList::Now();
    preview->Fill(TBpp32::FromWord(0xFF808080));
    const vesk::CBrushInfo* b = EditedBrush();
    const vesk::CBrushUnifiedStroke* s = b && stroke >= 0 && stroke < vesk::CBrushUnified::StrokeLayerNum
                                             ? &b->unified.strokes[stroke]
                                             : nullptr;
    // When any of these conditions fails, the preview stays the full grey box filled above. That
    // covers a missing or empty image, a texture turned off and a layer without a file name.
    if (texture && texture->Width() > 0 && texture->Height() > 0 && s && s->TextureEnabled() &&
        !s->textureFile.empty()) {
        const vesk::NRECT r = vesk::FitRect(box, box, texture->Width(), texture->Height());
        vesk::CImage8 scaled;
        // The steps run in this order so that the preview is shrunk only once a scaled copy
        // exists. If scaling fails, the grey box remains.
        if (r.width > 0 && r.height > 0 && scaled.Resize(r.width, r.height) &&
            vesk::Stretch(&scaled, texture, 0, 0, r.width, r.height, vesk::StretchAverage) &&
            preview->Resize(r.width, r.height)) {
            preview->Fill(TBpp32::FromWord(0xFFFFFFFF));
            vesk::CBltInfo<TBpp32> info(vesk::kBltNormal);
            // After the resize the preview is exactly as large as the scaled copy, so both offsets
            // come to 0: for a fitted size of 196 by 98, (196 - 196) / 2 and (98 - 98) / 2.
            vesk::Blt(&info, preview, (preview->Width() - r.width) / 2, (preview->Height() - r.height) / 2,
                      &scaled, 0, 0, r.width, r.height);
        }
    }
    if (view) {
        // Handed over again on every path, because the preview may have changed size since the
        // view last took it.
        view->updateImage(preview);
        view->update();
    }
    WidgetBrushList::AddDebug(QStringLiteral("updateTextureWidget: ") +
                              QString::number(WidgetBrushList::Now() - t0) + QStringLiteral(" [ms]"));
}

// The stroke is looked up when the colour arrives, so the colour goes to whichever layer is being
// edited at that moment. Without an editor or a valid layer it is dropped. The second parameter
// isn't used.
void OnStrokeColorSpec(TBpp32 color, unsigned long)
{
    DialogBrushEdit* d = GetBrushEdit();
    vesk::CBrushUnifiedStroke* s = EditedStroke();
    if (!d || !s) return;
    s->specColor = color;
    d->updatePreviewAll();
}

void OnTipColorSpec(TBpp32 color, unsigned long)
{
    DialogBrushEdit* d = GetBrushEdit();
    vesk::CBrushUnifiedStroke* s = EditedStroke();
    if (!d || !s) return;
    vesk::CBrushUnifiedTip* tip = s->Tip(d->TipIndex());
    // The editor's tip index may not match an existing tip; in that case the colour is dropped and
    // no preview is redrawn.
    if (!tip) return;
    tip->colorSpec = color;
    // Runs after the colour is stored, so the previews are drawn with the new value.
    d->updatePreviewAll();
}
