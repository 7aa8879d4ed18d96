/*
 * Shows two colour swatches that edit the onion-skin colours in the engine settings directly. Each
 * swatch reads its colour from the settings when it paints and writes it back when the picker is
 * accepted, so neither the widgets nor the dialog hold a copy. The dialog only lays out the
 * swatches and passes its position between openings through static members.
 */
#include "app/dialogs/dialog_onion_color.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QLabel>
#include <QPainter>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "vesk/color/color_convert.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/line_draw.h"

using namespace vesk;

int DialogOnionColor::gPosX = 0;
int DialogOnionColor::gPosY = 0;
bool DialogOnionColor::gPosInit = false;

namespace {

// Returns a reference into the system settings, so assigning to the result changes the setting
// itself. Any kind other than 0 selects the next-frame colour.
TBpp32& Setting(int kind)
{
    CDovidSystem* system = AM()->System();
    return kind == 0 ? system->onionColorPrev : system->onionColorNext;
}

// A one-pixel outline `inset` pixels inside the edges; a side shorter than 3 + 2 * inset is drawn as if it
// were 2 + 2 * inset long.
void Frame(CImage32& image, TBpp32 colour, int inset)
{
    // The smallest length that still leaves two separate edge lines at this inset. With a width of
    // 24 and inset 1 the lines run from x = 1 to x = 22.
    const int least = 2 + 2 * inset;
    const double w = image.Width() > least ? image.Width() : least;
    const double h = image.Height() > least ? image.Height() : least;
    const double i = inset;
    DrawLine(&image, colour, 255, i, i, w - 1 - i, i);
    DrawLine(&image, colour, 255, i, h - 1 - i, w - 1 - i, h - 1 - i);
    DrawLine(&image, colour, 255, i, i + 1, i, h - 2 - i);
    DrawLine(&image, colour, 255, w - 1 - i, i + 1, w - 1 - i, h - 2 - i);
}

} // namespace

WidgetOnionColor::WidgetOnionColor(QWidget* parent, DialogOnionColor* d) : QWidget(parent), dialog(d)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize WidgetOnionColor::sizeHint() const
{
    return QSize(CDovid::MagInt(24), CDovid::MagInt(24));
}

void WidgetOnionColor::mousePressEvent(QMouseEvent*)
{
    // fromRgba keeps the alpha, which the QColor constructor taking a QRgb would drop. The
    // unique_ptr frees the picker on both the cancel and the accept path.
    auto picker = std::make_unique<QColorDialog>(QColor::fromRgba(Setting(kind).Word()), window());
    picker->setOption(QColorDialog::ShowAlphaChannel);
    if (picker->exec() != QDialog::Accepted) return;
    Setting(kind) = TBpp32::FromWord(picker->selectedColor().rgba());
    // Repaints at once from the new setting, before the active canvas is told to refresh.
    repaint();
    if (CMainServices* m = MainServices())
        if (WidgetCanvas* c = m->AC()) c->onResize();
}

void WidgetOnionColor::paintEvent(QPaintEvent*)
{
    CImageView image(width(), height());
    image.Fill(Setting(kind));
    Frame(image, UIColorHighlight3(), 0);
    Frame(image, TBpp32::FromWord(0xFFFFFFFFu), 1);
    QPainter p(this);
    image.Display(&p, 0, 0, false);
}

// Nothing to do here, since paintEvent builds its image at the current size each time.
void WidgetOnionColor::resizeEvent(QResizeEvent*) {}

void WidgetOnionColor::showEvent(QShowEvent*) {}

DialogOnionColor::DialogOnionColor(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    auto* box = new QVBoxLayout(this);
    // The swatch pointer is taken by reference, so the call fills in the dialog's member. The kind
    // is set right after construction, before the swatch can paint.
    auto row = [&](int text, WidgetOnionColor*& swatch, int kind) {
        auto* r = new QHBoxLayout;
        swatch = new WidgetOnionColor(this, this);
        swatch->kind = kind;
        r->addWidget(new QLabel(Str(text), this), 2);
        r->addWidget(swatch, 1);
        r->addStretch();
        box->addLayout(r);
    };
    row(2681, swatchPrev, 0);
    row(2682, swatchNext, 1);
    box->addStretch();
    NOkCancel(this, box);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setWindowTitle(Str(2680));
}

QString DialogOnionColor::Str(int id)
{
    return Trans_StrKV(id);
}

QSize DialogOnionColor::sizeHint() const
{
    return QSize(CDovid::MagInt(220), CDovid::MagInt(130));
}

void DialogOnionColor::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogOnionColor::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
