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
#include <QTemporaryDir>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/export/dialog_export.h"
#include "app/export/save_format_dialogs.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/codec/psd_save.h"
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
    // An export earlier in the run may have left the size box on.
    DialogExport::gFit = false;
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

namespace {

// A layered PSD of two layers, written by our own writer.
QByteArray LayeredPsd()
{
    CDovidEngineParam param;
    CDovidEngine e(param);
    e.Initialize(48, 32);
    for (int i = 0; i < 2; ++i) {
        CDovidLayer* l = e.AddLayer32(false, false);
        for (int y = 4 * i; y < 20; ++y)
            for (int x = 2; x < 30 + i; ++x)
                l->Img32().PixelSet(x, y, TBpp32(uint8_t(40 * i), uint8_t(x * 5), uint8_t(y * 7), 200));
    }
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/w.psd");
    CSavePSD w;
    EXPECT_TRUE(w.Save(path.toStdWString(), &e, nullptr, TPSDJpegEncoder(), nullptr));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

// A PSD that could not be read whole (cut short, a large-document file, bytes beyond its end) opens with
// its warnings but without its path: File > Save, by its key and by the menu, asks for a new name and the
// file stays as it was. A file read whole keeps its path and is saved over itself.
TEST_F(MainWindowSaveOptions, AnIncompletePsdIsNeverSavedOverItself)
{
    MainWindow w;
    w.resize(900, 700);
    w.show();
    MainWindowForm* ui = w.form();
    const QByteArray whole = LayeredPsd();
    QByteArray psb = whole;
    psb[5] = 2;
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool complete;
    } cases[] = {
        {"cut.psd", whole.left(whole.size() * 2 / 3), false},
        {"large.psd", psb, false},
        {"trailing.psd", whole + QByteArray("more"), false},
        {"whole.psd", whole, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = data.root() + QStringLiteral("/") + QString::fromLatin1(k.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(k.bytes);
        f.close();

        w.updateMenus();
        ASSERT_TRUE(ui->action_FileOpen->isEnabled());
        modal.clearSeen();
        modal.chooseFile(path);
        ui->action_FileOpen->trigger();
        WidgetCanvas* c = w.AC();
        ASSERT_NE(c, nullptr);
        bool warned = false;
        for (const vesk::test::TModalSeen& s : modal.seen())
            warned = warned || (s.className == QLatin1String("QMessageBox") && s.text.endsWith(path));
        EXPECT_EQ(warned, !k.complete);
        const QString name = QString::fromStdWString(c->Canvas()->Engine()->FileName());
        EXPECT_EQ(name == QStringLiteral("Untitled"), !k.complete) << name.toStdString();

        // Something changes, then Save: by its key, then by the menu. Any dialog that comes is cancelled.
        c->Canvas()->Engine()->LayerAt(0)->SetName(L"changed");
        c->Canvas()->Engine()->Edit();
        w.updateMenus();
        ASSERT_TRUE(ui->action_FileSave->isEnabled());
        ASSERT_EQ(ui->action_FileSave->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "Ctrl+S" : "File > Save");
            if (k.complete) {
                QFile again(path);
                ASSERT_TRUE(again.open(QIODevice::WriteOnly));
                again.write(k.bytes);
            }
            modal.clearSeen();
            if (road == 0) {
                QApplication::setActiveWindow(&w);
                ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
                QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
            } else {
                ui->action_FileSave->trigger();
            }
            bool asked = false;
            for (const vesk::test::TModalSeen& s : modal.seen())
                asked = asked || s.className == QStringLiteral("QFileDialog");
            EXPECT_EQ(asked, !k.complete);
            QFile back(path);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            const QByteArray now = back.readAll();
            if (k.complete) {
                EXPECT_NE(now, k.bytes) << "saved in place";
            } else {
                EXPECT_EQ(now, k.bytes) << "the file the user could not open stays as it was";
            }
        }
    }
}

// With every document slot taken, File > Open says it could not open the file and makes no canvas: a canvas
// made then would have no document behind it (it took the program down).
TEST_F(MainWindowSaveOptions, OpeningWithEveryDocumentSlotTakenWarnsAndKeepsTheWindows)
{
    MainWindow w;
    w.resize(900, 700);
    w.show();
    MainWindowForm* ui = w.form();
    while (vesk::AM()->CanCreateData())
        ASSERT_NE(w.newCanvas(32, 32, 72, vesk::kLayer32Bpp), nullptr);
    const QString path = data.root() + QStringLiteral("/one.png");
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    const int windows = int(w.findChildren<WidgetCanvas*>().size());

    w.updateMenus();
    ASSERT_TRUE(ui->action_FileOpen->isEnabled());
    modal.clearSeen();
    modal.chooseFile(path);
    ui->action_FileOpen->trigger();
    bool warned = false;
    for (const vesk::test::TModalSeen& s : modal.seen())
        warned = warned || s.text.startsWith(QStringLiteral("Failed to open"));
    EXPECT_TRUE(warned);
    EXPECT_EQ(int(w.findChildren<WidgetCanvas*>().size()), windows);
}
