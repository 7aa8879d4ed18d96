/*
 * Puts the background choice above the page guide editor and later carries the editor's fields
 * into the document. afterInit needs the view of the finished document: it copies the fields into
 * the document's guide, then measures the inner frame with that guide to place the panels. Two
 * template choices go on to draw frames on the active layer and add another layer; the others stop
 * once the guide is filled.
 */
#include "app/document/new_comic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/document/comic_guide_widget.h"
#include "app/strings/document_texts.h"
#include "engine/base/comic_guide.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/view/view.h"

using namespace vesk;

namespace {

// Panel proportions of the two four-panel templates, against the safe frame.
constexpr double kColumnWidth = 0.4704770902220123;
// Four panels take about 92.7% of the height, and three equal gaps share the rest.
constexpr double kPanelHeight = 0.231781852374236;
constexpr double kTitleHeight = 0.06582040432534085;
// The title strip and four of these take about 91.5%, which leaves room for four gaps, the first
// of them under the title.
constexpr double kTitledPanelHeight = 0.21219244632502743;

} // namespace

WidgetNewComic::WidgetNewComic(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    auto* h = new QHBoxLayout();
    h->addWidget(new QLabel(Str(22), this));
    bgCombo = new QComboBox(this);
    bgCombo->addItems({Str(23), Str(29)});
    bgCombo->setCurrentIndex(0);
    h->addWidget(bgCombo);
    h->addStretch();
    layout->addLayout(h);
    guide = new WidgetComicGuide(this);
    layout->addWidget(guide);
    layout->addStretch();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString WidgetNewComic::Str(int id)
{
    return Trans_StrNew(id);
}

QSize WidgetNewComic::sizeHint() const
{
    return QSize(CDovid::MagInt(380), CDovid::MagInt(500));
}

int WidgetNewComic::getBgIndex() const
{
    return bgCombo->currentIndex();
}

void WidgetNewComic::setBgIndex(int index)
{
    bgCombo->setCurrentIndex(index);
}

void WidgetNewComic::updateControl()
{
    guide->updateControl();
}

void WidgetNewComic::updateCaption()
{
    guide->updateCaption();
}

void WidgetNewComic::afterInit(CDovidView* view)
{
    CDovidEngine* d = view ? view->Core() : nullptr;
    if (!d) return;
    if (getBgIndex() == 1) d->SetCheckerBG(false);
    CDovidComicGuide& g = d->comicGuide;
    g.Init(d);
    g.visible = true;
    g.inUse = true;
    // The guide works at the canvas's own resolution, so that its lines sit where the page is.
    g.dpi = d->Dpi();
    g.spread = guide->spreadCheck->isChecked();
    g.outerWidth = guide->outerWidthEdit->text().toDouble();
    g.outerHeight = guide->outerHeightEdit->text().toDouble();
    g.innerWidth = guide->innerWidthEdit->text().toDouble();
    g.innerHeight = guide->innerHeightEdit->text().toDouble();
    g.outerWidthUnit = guide->outerWidthUnit->currentIndex();
    g.outerHeightUnit = guide->outerHeightUnit->currentIndex();
    g.innerWidthUnit = guide->innerWidthUnit->currentIndex();
    g.innerHeightUnit = guide->innerHeightUnit->currentIndex();
    g.bleed = guide->bleedEdit->text().toDouble() / 10;
    g.spineWidth = guide->spineEdit->text().toDouble() / 10;

    const int t = guide->templateCombo->currentIndex();
    if (t != 5 && t != 6) return;
    CDovidLayer* layer = d->ActiveLayer();
    if (!layer) return;
    const int r = d->Dpi();
    // The guide works these out from its own sizes and units, so it has to be filled before this
    // point.
    const double iw = g.InnerWidthPx(r), ih = g.InnerHeightPx(r);
    const int lw = guide->frameWidthSpin->value();
    // Centres the inner frame on the canvas: with a width of 1000 and an inner width of 800 it
    // starts at 100.
    const double x0 = d->Width() * 0.5 - iw * 0.5;
    const double y0 = d->Height() * 0.5 - ih * 0.5;
    const double pw = iw * kColumnWidth;
    CDovidLayerOverlay& overlay = layer->Overlay();
    auto frame = [&](double left, double top, double right, double bottom) {
        CDovidLayerOverlayProp prop;
        prop.SetFrameRect(left, top, right, bottom, lw);
        overlay.AddFrame(0, prop, true, false);
    };
    // The left column starts at the frame's left edge and the right one ends at its right edge.
    // For an inner width of 800 each is about 376 wide, with about 47 between them.
    for (const double x : {x0, x0 + iw - pw}) {
        if (t == 5) {
            const double ph = ih * kPanelHeight;
            // For an inner height of 1000 a panel is about 231.8 and a gap 24.3, so the fourth
            // panel starts at 768.2 and ends on the frame's bottom edge.
            const double gap = (ih - 4 * ph) / 3;
            for (int k = 0; k < 4; ++k) {
                const double top = y0 + k * (ph + gap);
                frame(x, top, x + pw, top + ph);
            }
        } else {
            const double th = ih * kTitleHeight;
            const double ph = ih * kTitledPanelHeight;
            const double gap = (ih - 4 * ph - th) / 4;
            frame(x, y0, x + pw, y0 + th);
            for (int k = 1; k <= 4; ++k) {
                // The title puts a gap above the first panel too, so k counts from 1. At an inner
                // height of 1000 the strip is 65.8 and a gap 21.4, so the first panel starts at
                // 87.2.
                const double top = y0 + th + k * gap + (k - 1) * ph;
                frame(x, top, x + pw, top + ph);
            }
        }
    }
    overlay.Update();
    // The pointer was taken before AddLayer32, so the name goes to the layer that holds the
    // frames.
    layer->SetName(Str(20).toStdWString());
    int index = -1;
    d->AddLayer32(true, false, &index);
}
