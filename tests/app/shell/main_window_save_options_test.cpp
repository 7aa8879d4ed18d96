#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>

#include "app/canvas/widget_canvas.h"
#include "app/export/dialog_export.h"
#include "app/export/save_format_dialogs.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowSaveOptions : public vesk::test::UiTest
{
};

// A flat-image save asks its format's options in the main window: the JPEG quality chosen is written and
// offered at the next save; Cancel writes nothing.
TEST_F(MainWindowSaveOptions, TheJpegQualityIsAskedAndRemembered)
{
    MainWindow w;
    w.show();
    WidgetCanvas* c = w.newCanvas(64, 48, 350, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    AQ()->jpegQuality = 95;
    const QString path = data.root() + QStringLiteral("/out.jpg");
    int offered = 0;
    modal.answer([&](QWidget* dialog) {
        auto* slider = dialog->findChild<QSlider*>();
        ASSERT_NE(slider, nullptr);
        offered = slider->value();
        slider->setValue(30);
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(c->fileSaveTo(path, false, false, false));
    EXPECT_EQ(offered, 95);
    EXPECT_EQ(AQ()->jpegQuality, 30);
    EXPECT_EQ(QImage(path).size(), QSize(64, 48));

    QFile::remove(path);
    modal.answer([&](QWidget* dialog) {
        offered = dialog->findChild<QSlider*>()->value();
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(c->fileSaveTo(path, false, false, false));
    EXPECT_EQ(offered, 30);
    EXPECT_FALSE(QFile::exists(path));
}

// "24-bit PNG" flattens; "Transparent PNG" keeps the alpha channel, whatever the preset was.
TEST_F(MainWindowSaveOptions, ThePngChoiceDecidesTheAlphaChannel)
{
    MainWindow w;
    w.show();
    WidgetCanvas* c = w.newCanvas(32, 32, 350, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    for (bool transparent : {false, true}) {
        const QString path = data.root() + QStringLiteral("/out%1.png").arg(int(transparent));
        modal.answer([&](QWidget* dialog) {
            EXPECT_STREQ(dialog->metaObject()->className(), "DialogPng");
            dialog->findChildren<QRadioButton*>()[transparent ? 0 : 1]->setChecked(true);
            static_cast<QDialog*>(dialog)->accept();
        });
        ASSERT_TRUE(c->fileSaveTo(path, false, false, false));
        EXPECT_EQ(QImage(path).hasAlphaChannel(), transparent);
    }
}

// Only a document that goes into a flat PSD offers to leave out the alpha channel.
TEST_F(MainWindowSaveOptions, APsdOffersNoAlphaOnlyForOneOpaqueLayer)
{
    MainWindow w;
    w.show();
    WidgetCanvas* c = w.newCanvas(32, 32, 350, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = c->Canvas()->Engine();
    ASSERT_EQ(e->LayerCount(), 1);
    const bool flat = e->LayerAt(0)->Img32().IsOpaque();
    EXPECT_EQ(DialogPsd::NeedRgbOption(e), flat);
    ASSERT_NE(e->AddLayer1(false, false), nullptr);
    EXPECT_FALSE(DialogPsd::NeedRgbOption(e));
    DialogPsd dialog;
    dialog.UpdateControl(e);
    EXPECT_FALSE(dialog.checkRgb->isEnabled());
}

// A document that goes into a flat PSD asks in the PSD dialog whether to leave out the alpha channel: the
// box's state decides the written channels; Cancel writes nothing.
TEST_F(MainWindowSaveOptions, TheFlatPsdSaveAsksForTheAlphaChannel)
{
    MainWindow w;
    w.show();
    WidgetCanvas* c = w.newCanvas(40, 30, 350, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    CDovidLayer* l = c->Canvas()->Engine()->LayerAt(0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            l->Img32().PixelSet(x, y, TBpp32(uint8_t(x), uint8_t(y), 90, 255));
    ASSERT_TRUE(DialogPsd::NeedRgbOption(c->Canvas()->Engine()));
    struct TCase
    {
        bool rgbOnly;
        int channels;
    };
    for (const TCase k : {TCase{true, 3}, TCase{false, 4}}) {
        const QString path = data.root() + QStringLiteral("/flat%1.psd").arg(k.channels);
        bool offered = false;
        modal.answer([&](QWidget* dialog) {
            auto* box = dialog->findChild<QCheckBox*>();
            ASSERT_NE(box, nullptr);
            offered = box->isChecked();
            box->setChecked(k.rgbOnly);
            static_cast<QDialog*>(dialog)->accept();
        });
        ASSERT_TRUE(c->fileSaveTo(path, false, true, true));
        EXPECT_TRUE(offered) << "the box starts checked";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ASSERT_GT(bytes.size(), 26);
        EXPECT_EQ(int(uint8_t(bytes[13])), k.channels);
    }
    const QString cancelled = data.root() + QStringLiteral("/cancelled.psd");
    modal.answer([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_FALSE(c->fileSaveTo(cancelled, false, true, true));
    EXPECT_FALSE(QFile::exists(cancelled));
}

// The size box of File > Export: only a box of two whole numbers of at least 1 resizes, and only such a
// box is stored for the next export.
TEST_F(MainWindowSaveOptions, TheExportSizeBoxIsReadAndStoredOnlyWhenUsable)
{
    MainWindow w;
    ASSERT_NE(w.settings(), nullptr);
    w.settings()->setValue(QStringLiteral("exportDialog/width"), 640);
    w.settings()->setValue(QStringLiteral("exportDialog/height"), 480);
    const struct
    {
        bool limit;
        const char *width, *height;
        bool resize;
        int storedWidth;
    } cases[] = {
        {false, "100", "100", false, 640}, {true, "x", "100", false, 640},  {true, "0", "100", false, 640},
        {true, "100", "-3", false, 640},   {true, "800", "400", true, 800},
    };
    for (const auto& c : cases) {
        DialogExport dialog;
        EXPECT_EQ(dialog.editWidth->text(),
                  QString::number(w.settings()->value("exportDialog/width").toInt()));
        dialog.checkLimit->setChecked(c.limit);
        dialog.editWidth->setText(QString::fromLatin1(c.width));
        dialog.editHeight->setText(QString::fromLatin1(c.height));
        int width = -7, height = -7;
        EXPECT_EQ(dialog.getResize(&width, &height), c.resize) << c.width << "x" << c.height;
        if (c.resize) {
            EXPECT_EQ(width, 800);
            EXPECT_EQ(height, 400);
        }
        EXPECT_EQ(w.settings()->value(QStringLiteral("exportDialog/width")).toInt(), c.storedWidth);
    }
}

TEST_F(MainWindowSaveOptions, TheExportQualityRowShowsOnlyForJpeg)
{
    MainWindow w;
    DialogExport::gFormat = 0;
    DialogExport::gJpegQuality = 90;
    DialogExport dialog;
    dialog.show();
    EXPECT_FALSE(dialog.slider->isVisible());
    EXPECT_FALSE(dialog.editWidth->isEnabled());
    dialog.comboFormat->setCurrentIndex(2);
    dialog.onFormat(2);
    EXPECT_TRUE(dialog.slider->isVisible());
    dialog.slider->setValue(1);
    EXPECT_EQ(dialog.jpegQuality(), 1);
    EXPECT_EQ(DialogExport::gJpegQuality, 1) << "the quality follows the slider even when cancelled";
    dialog.checkLimit->click();
    EXPECT_TRUE(dialog.editWidth->isEnabled());
    EXPECT_FALSE(dialog.checkColor->isEnabled()) << "no document with coloured layers";
    dialog.reject();
    DialogExport again;
    EXPECT_EQ(again.fileFormatIndex(), 2);
    DialogExport::gFormat = 0;
    DialogExport::gFit = false;
}

} // namespace
