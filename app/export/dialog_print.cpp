/*
 * Prints the flattened document on one sheet after showing where it will land. Execute() runs the
 * whole command: it settles on a printer, measures the sheet, flattens the document, runs the
 * dialog and, once accepted, paints the picture into the rectangle that target() returns. The
 * dialog works in printer pixels, and updatePreview() repeats the placement of target() at preview
 * scale with its own arithmetic. A change to the placement in one therefore has to be made in the
 * other, or preview and print will differ.
 */
#include "app/export/dialog_print.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/image_widgets.h"
#include "app/widgets/main_services.h"
#include "app/widgets/small_widgets.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/view/view_misc.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/geometry/rect.h"
#include "vesk/raster/line_draw.h"

using namespace vesk;

namespace {

// Side of the square preview image in pixels; the sheet is fitted into it and centred.
constexpr int kPreview = 250;

// The printer to use: the default one, else the first valid one; a null printer info when there is none.
QPrinterInfo PickPrinter()
{
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) return info;
    for (const QPrinterInfo& p : QPrinterInfo::availablePrinters())
        if (!p.isNull()) return p;
    return QPrinterInfo();
}

WidgetCanvas* ActiveCanvas()
{
    CMainServices* m = MainServices();
    return m ? m->AC() : nullptr;
}

} // namespace

QString DialogPrint::Str(int id)
{
    return Trans_StrPrint(id);
}

DialogPrint::DialogPrint(QRect& paper, int resolution, QWidget* parent)
    : QDialog(parent), paperRect(paper), dpi(resolution)
{
    image.Resize(kPreview, kPreview);
    preview = new WidgetImage32(&image, this);
    comboMode = new QComboBox(this);
    comboMode->addItem(Str(1));
    comboMode->addItem(Str(2));
    comboMode->setCurrentIndex(0);
    comboZoom = new QComboBox(this);
    NSetTypedEditable(comboZoom);
    comboZoom->addItems(
        {QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("400")});
    comboZoom->setEditText(QStringLiteral("100"));
    // The scale counts only in the second mode; onComboSelect() enables the box when that is
    // chosen.
    comboZoom->setEnabled(false);

    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(new QLabel(Str(3), this), 1);
    scaleRow->addWidget(comboZoom, 2);
    scaleRow->addWidget(new QLabel(QStringLiteral("%"), this), 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* box = new QVBoxLayout(this);
    box->addWidget(preview);
    box->addWidget(comboMode);
    box->addLayout(scaleRow);
    box->addWidget(buttons);
    setWindowTitle(Str(0));
    RemoveQuestion(this);
    // Connected after the initial values are set, so the preview is not drawn until the explicit
    // call below, when the OK button and the preview widget exist.
    connect(comboMode, &QComboBox::currentIndexChanged, this, &DialogPrint::onComboSelect);
    connect(comboZoom, &QComboBox::editTextChanged, this, &DialogPrint::onComboZoomChange);
    updatePreview();
}

void DialogPrint::showEvent(QShowEvent* event)
{
    InitDialogPos(this, Main());
    QDialog::showEvent(event);
}

int DialogPrint::getMul() const
{
    bool ok = false;
    const int v = comboZoom->currentText().toInt(&ok, 10);
    // "150" gives 150, while "12.5" or an empty box gives 0. A negative number is returned as it
    // is; updatePreview() disables OK for anything below 1 in scale mode.
    return ok ? v : 0;
}

int DialogPrint::mode() const
{
    return comboMode->currentIndex();
}

void DialogPrint::onComboSelect(int index)
{
    comboZoom->setEnabled(index == 1);
    updatePreview();
}

void DialogPrint::onComboZoomChange(const QString&)
{
    updatePreview();
}

QRect DialogPrint::target(int w, int h, int documentDpi) const
{
    const int pw = paperRect.width(), ph = paperRect.height();
    if (mode() == 0) {
        // Only the fitted size is used; the position is worked out here so that the picture is
        // centred on the sheet.
        const NRECT f = FitRect(pw, ph, w, h);
        return QRect(pw / 2 - f.width / 2, ph / 2 - f.height / 2, f.width, f.height);
    }
    // Printer pixels per document pixel, which keeps the physical size at 100 percent. A 1000
    // pixel wide picture at 300 dpi on a 600 dpi printer gives s = 2 and a width of 2000; on a
    // sheet 4800 wide it starts at 2400 - 1000 = 1400. A picture larger than the sheet gets a
    // negative start and hangs over equally on both sides. A document resolution of 0 counts as 1
    // to avoid the division by zero.
    const double s = (getMul() / 100.0) * (double(dpi) / double(documentDpi > 0 ? documentDpi : 1));
    return QRect(pw / 2 - int(w * s * 0.5), ph / 2 - int(h * s * 0.5), int(w * s), int(h * s));
}

void DialogPrint::updatePreview()
{
    // A scale that is no positive whole number would print nothing.
    if (okButton) okButton->setEnabled(mode() == 0 || getMul() > 0);
    WidgetCanvas* canvas = ActiveCanvas();
    // Without a canvas the OK button has been updated already, but nothing is drawn.
    if (!canvas) return;
    CDovidEngine* e = canvas->Canvas()->Engine();
    const int w = e->Width(), h = e->Height(), documentDpi = e->Dpi() > 0 ? e->Dpi() : 1;
    image.FillChecker(TBpp32::FromWord(0xFFF0F0F0), TBpp32::FromWord(0xFFE0E0E0), 16);
    const int W = paperRect.right() - paperRect.left() + 1, H = paperRect.bottom() - paperRect.top() + 1;
    const NRECT paper = FitRect(kPreview, kPreview, W, H);
    const int pw = paper.width, ph = paper.height;
    const int px = kPreview / 2 - pw / 2, py = kPreview / 2 - ph / 2;
    image.Fill(px, py, pw, ph, TBpp32::FromWord(0xFFFFFFFF));

    CImage32 thumb;
    if (mode() == 0) {
        // Fitting into the reduced sheet instead of the real one gives the same proportions. Sheet
        // and square share their centre, so the picture can be centred on the square.
        const NRECT t = FitRect(pw, ph, w, h);
        if (t.width > 0 && t.height > 0 && thumb.Resize(t.width, t.height)) {
            CDovidViewMisc::DrawThumbnail(e, thumb);
            image.Blt(kPreview / 2 - t.width / 2, kPreview / 2 - t.height / 2, &thumb);
        }
    } else {
        // Preview pixels per document pixel: printer pixels per document pixel, times the
        // reduction of the sheet, times the percentage. With 600 and 300 dpi, a sheet 5000 wide
        // drawn 200 wide and 100 percent, k is 2 * 0.04 = 0.08, so a 2000 pixel wide document
        // shows 160 wide.
        const double k = (double(dpi) / documentDpi) * (double(pw) / W) * (getMul() / 100.0);
        const int tw = int(w * k), th = int(h * k);
        // A reduced picture is drawn directly at its final size. An enlarged one is drawn at
        // document size and stretched, so the temporary image does not grow with the percentage. A
        // scale of 0 gives an empty size and leaves the sheet blank.
        if (k <= 1) {
            if (tw > 0 && th > 0 && thumb.Resize(tw, th)) {
                CDovidViewMisc::DrawThumbnail(e, thumb);
                image.Blt(kPreview / 2 - tw / 2, kPreview / 2 - th / 2, &thumb);
            }
        } else if (thumb.Resize(w, h)) {
            CDovidViewMisc::DrawThumbnail(e, thumb);
            image.BltStr(kPreview / 2 - int(w * k * 0.5), kPreview / 2 - int(h * k * 0.5), tw, th, &thumb);
        }
    }

    // The minimum of 2 keeps opposite edges apart on a very narrow sheet. The vertical lines start
    // and stop one pixel inside the horizontal ones, so the corners are not drawn twice.
    const int right = px + std::max(pw, 2) - 1, bottom = py + std::max(ph, 2) - 1;
    const TBpp32 black = TBpp32::FromWord(0xFF000000);
    DrawLine(&image, black, 128, px, py, right, py);
    DrawLine(&image, black, 128, px, bottom, right, bottom);
    DrawLine(&image, black, 128, px, py + 1, px, bottom - 1);
    DrawLine(&image, black, 128, right, py + 1, right, bottom - 1);
    preview->updateImage(&image);
    preview->update();
}

void DialogPrint::Execute(QWidget* parent, WidgetCanvas* canvas, QPrinter* given)
{
    if (!canvas) return;
    // Holds a printer created here until the function returns; one passed in stays the caller's.
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = given;
    if (!printer) {
        const QPrinterInfo info = PickPrinter();
        if (info.isNull()) {
            QMessageBox::warning(parent, QString(), Trans_StrMain(70), QMessageBox::Ok);
            return;
        }
        own = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer = own.get();
    }
    // The picture is placed on the whole sheet: without this the painter's origin sits at the printable
    // area's corner and the picture would land off centre by the margins.
    printer->setFullPage(true);
    const int r = printer->resolution();
    const QRectF paperF = printer->paperRect(QPrinter::DevicePixel);
    // Starts at 0,0 because, with the full page in use, the painter's origin is the corner of the
    // sheet.
    QRect paper(0, 0, int(paperF.width()), int(paperF.height()));

    CDovidEngine* e = canvas->Canvas()->Engine();
    const int w = e->Width(), h = e->Height();
    CImage32 composite;
    {
        // The block ends the wait cursor before the dialog opens and waits for the user.
        const int cursor = BeginWaitCursor();
        CRasterizeOption opt = canvas->GetRasterizeOption();
        // White stands for the paper behind the picture, as in the preview.
        opt.SetBGColor(*e, TBpp32::FromWord(0xFFFFFFFF));
        if (composite.Resize(w, h)) e->Raster()->Rasterize(&composite, opt, nullptr);
        EndWaitCursor(cursor);
    }
    DialogPrint dialog(paper, r, parent);
    // Cancelling returns before the painter begins on the printer, so no print job is started.
    if (dialog.exec() == QDialog::Rejected) return;
    QPainter painter;
    if (!painter.begin(printer)) return;
    QImage picture(w, h, QImage::Format_ARGB32);
    SetQtImage(composite, picture, 0);
    // The closed dialog still holds the chosen mode and scale. Drawing into its rectangle scales
    // the picture to the printer's pixels.
    painter.drawImage(dialog.target(w, h, e->Dpi()), picture, QRect(0, 0, w, h));
    painter.end();
}
