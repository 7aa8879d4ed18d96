#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/canvas/widget_canvas.h"
#include "app/export/dialog_print.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "app/widgets/image_widgets.h"
#include "engine/command/filter_undo.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "tests/app/support/ui_harness.h"
#include "tests/support/child_process.h"

using namespace vesk;

namespace {

class MainWindowPrint : public vesk::test::UiTest
{
protected:
    MainWindowPrint()
    {
        w.resize(900, 700);
        w.show();
    }

    // A canvas of w x h at dpi painted black all over.
    WidgetCanvas* BlackCanvas(int width, int height, int dpi)
    {
        WidgetCanvas* c = w.newCanvas(width, height, dpi, kLayer32Bpp);
        if (!c) return nullptr;
        CDovidEngine* e = c->Canvas()->Engine();
        e->ActiveLayer()->Img32().Fill(TBpp32::FromWord(0xFF000000));
        // As a filter ends: the layer's reduced levels, which the preview draws from, follow its pixels.
        EventFilterAfter(c->Canvas()->Event(), {e->ActiveIndex()});
        return c;
    }

    // Prints the canvas to an A4 portrait PDF through the dialog (answered by answer) and renders the page
    // back at 100 dpi; the bounding box of its dark pixels and the page size.
    QRect PrintedBox(WidgetCanvas* c, std::function<void(QWidget*)> answer, QSize* page)
    {
        const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        modal.answer(std::move(answer));
        DialogPrint::Execute(&w, c, &printer);
        const QString base = dir.filePath(QStringLiteral("page"));
        if (vesk::test::RunChild(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                  QStringLiteral("-singlefile"), pdf, base})
                .exitCode != 0)
            return QRect();
        const QImage image(base + QStringLiteral(".png"));
        *page = image.size();
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }

    MainWindow w;
    QTemporaryDir dir;
};

// A landscape picture fitted to portrait paper uses the paper's whole width and is centred vertically.
TEST_F(MainWindowPrint, FitToPaperCentresALandscapePictureAtFullWidth)
{
    WidgetCanvas* c = BlackCanvas(400, 200, 350);
    ASSERT_NE(c, nullptr);
    QSize page;
    const QRect box = PrintedBox(
        c, [](QWidget* d) { static_cast<QDialog*>(d)->accept(); }, &page);
    ASSERT_FALSE(box.isNull()) << "nothing was printed";
    EXPECT_NEAR(box.left(), 0, 2);
    EXPECT_NEAR(box.right(), page.width() - 1, 2);
    EXPECT_NEAR(box.height(), page.width() / 2, 3);
    EXPECT_NEAR(box.top(), page.height() - 1 - box.bottom(), 3);
}

// "Use Image Resolution" at 100 % prints the picture at its physical size; 50 % at half of it.
TEST_F(MainWindowPrint, ImageResolutionPrintsThePhysicalSize)
{
    WidgetCanvas* c = BlackCanvas(300, 150, 300); // one inch by half an inch
    ASSERT_NE(c, nullptr);
    for (const auto& [scale, inches] : {std::pair{QStringLiteral("100"), 1.0}, {QStringLiteral("50"), 0.5}}) {
        QSize page;
        const QRect box = PrintedBox(
            c,
            [scale = scale](QWidget* d) {
                auto* dialog = dynamic_cast<DialogPrint*>(d);
                ASSERT_NE(dialog, nullptr);
                dialog->comboMode->setCurrentIndex(1);
                EXPECT_TRUE(dialog->comboZoom->isEnabled());
                dialog->comboZoom->setEditText(scale);
                dialog->accept();
            },
            &page);
        ASSERT_FALSE(box.isNull()) << scale.toStdString();
        EXPECT_NEAR(box.width(), 100 * inches, 2) << scale.toStdString();
        EXPECT_NEAR(box.height(), 50 * inches, 2) << scale.toStdString();
        EXPECT_NEAR(box.center().x(), page.width() / 2, 2) << scale.toStdString();
    }
}

// The scale box follows the mode; a scale that is no whole number keeps OK disabled; each change redraws
// the preview; Cancel prints nothing.
TEST_F(MainWindowPrint, ScaleBoxRulesAndCancel)
{
    WidgetCanvas* c = BlackCanvas(300, 150, 300);
    ASSERT_NE(c, nullptr);
    QSize page;
    const QRect box = PrintedBox(
        c,
        [](QWidget* d) {
            auto* dialog = dynamic_cast<DialogPrint*>(d);
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->comboZoom->isEnabled());
            const QImage fitted = dialog->preview->Picture();
            dialog->comboMode->setCurrentIndex(1);
            EXPECT_TRUE(dialog->comboZoom->isEnabled());
            const QImage actual = dialog->preview->Picture();
            EXPECT_NE(actual, fitted);
            dialog->comboZoom->setEditText(QStringLiteral("100%"));
            EXPECT_EQ(dialog->getMul(), 0);
            EXPECT_FALSE(dialog->okButton->isEnabled());
            dialog->comboZoom->setEditText(QStringLiteral("200"));
            EXPECT_TRUE(dialog->okButton->isEnabled());
            EXPECT_NE(dialog->preview->Picture(), actual);
            dialog->comboMode->setCurrentIndex(0);
            EXPECT_FALSE(dialog->comboZoom->isEnabled());
            dialog->reject();
        },
        &page);
    EXPECT_TRUE(box.isNull());
}

// Without any printer File > Print warns that none was found and prints nothing.
TEST_F(MainWindowPrint, WithoutAPrinterTheCommandWarns)
{
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_FAIL() << "this machine has printers";
    ASSERT_NE(w.newCanvas(64, 48, 350, kLayer32Bpp), nullptr);
    modal.pressButton(QMessageBox::Ok);
    w.form()->action_FilePrint->trigger();
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, Trans_StrMain(70));
}

} // namespace
