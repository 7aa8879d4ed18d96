#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_select_choice.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_clipboard.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/shell/auto_save_support.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowClipboard : public vesk::test::UiTest
{
protected:
    MainWindowClipboard()
    {
        SetClipboardEmpty();
        AM()->Clipboard().Clear();
        w.resize(900, 700);
        w.show();
        ui = w.form();
    }
    ~MainWindowClipboard() override
    {
        SetClipboardEmpty();
        AM()->Clipboard().Clear();
    }

    // A short horizontal mouse stroke through the middle of the canvas.
    static void Stroke(WidgetCanvas* c)
    {
        vesk::test::MouseStroke(c, vesk::test::ImageToWidget(c, QPointF(10, 24)),
                                vesk::test::ImageToWidget(c, QPointF(54, 24)));
    }

    static QImage SystemImage() { return QGuiApplication::clipboard()->image(); }

    MainWindow w;
    MainWindowForm* ui = nullptr;
};

// Copy Merged puts the composite on the system clipboard and leaves the own clipboard alone; New via
// Clipboard then makes a canvas of that image at the copy resolution.
TEST_F(MainWindowClipboard, CopyMergedThenNewViaClipboardMakesACanvasOfTheComposite)
{
    WidgetCanvas* source = w.newCanvas(64, 48, 350, kLayer32Bpp);
    ASSERT_NE(source, nullptr);
    Stroke(source);

    ui->action_EditCopyMerged->trigger();
    const QImage copied = SystemImage();
    ASSERT_EQ(copied.size(), QSize(64, 48));
    EXPECT_EQ(AM()->Clipboard().Document(), nullptr);
    const QRgb inked = copied.pixel(32, 24), corner = copied.pixel(0, 0);
    EXPECT_NE(inked, corner);

    AM()->System()->SetCopyDpi(144);
    ui->action_FileNewClip->trigger();
    WidgetCanvas* made = w.AC();
    ASSERT_NE(made, source);
    ASSERT_NE(made, nullptr);
    CDovidEngine* e = made->Canvas()->Engine();
    EXPECT_EQ(e->Width(), 64);
    EXPECT_EQ(e->Height(), 48);
    EXPECT_EQ(e->Dpi(), 144);
    EXPECT_EQ(modal.seen().size(), 0u);

    // The new canvas holds the clipboard's pixels: copying it merged gives the same image back.
    SetClipboardEmpty();
    ui->action_EditCopyMerged->trigger();
    EXPECT_EQ(SystemImage().convertToFormat(QImage::Format_ARGB32),
              copied.convertToFormat(QImage::Format_ARGB32));
}

// With both clipboards full and an own copy that a flat image would lose (a 64-bit layer), the choice is
// asked: Cancel makes nothing, the own choice keeps the layer's depth, the system choice makes a flat
// 32-bit canvas.
TEST_F(MainWindowClipboard, NewViaClipboardAsksWhichClipboardWhenBothHoldAnImage)
{
    WidgetCanvas* source = w.newCanvas(40, 30, 350, kLayer64Bpp);
    ASSERT_NE(source, nullptr);
    Stroke(source);
    ui->action_EditCopy->trigger();
    ASSERT_NE(AM()->Clipboard().Document(), nullptr);
    ASSERT_TRUE(AM()->HasClipboardBoth());

    modal.reject();
    ui->action_FileNewClip->trigger();
    EXPECT_EQ(w.AC(), source);

    const auto choose = [this](bool own) {
        modal.answer([own](QWidget* widget) {
            auto* dialog = dynamic_cast<DialogClipSelect*>(widget);
            ASSERT_NE(dialog, nullptr);
            (own ? dialog->radioOwn : dialog->radioSystem)->click();
            dialog->accept();
        });
        ui->action_FileNewClip->trigger();
        return w.AC();
    };
    WidgetCanvas* fromOwn = choose(true);
    ASSERT_NE(fromOwn, source);
    ASSERT_NE(fromOwn, nullptr);
    ASSERT_GE(fromOwn->Canvas()->Engine()->LayerCount(), 1);
    EXPECT_EQ(fromOwn->Canvas()->Engine()->ActiveLayer()->Type(), kLayer64Bpp);

    WidgetCanvas* fromSystem = choose(false);
    ASSERT_NE(fromSystem, fromOwn);
    ASSERT_NE(fromSystem, nullptr);
    EXPECT_EQ(fromSystem->Canvas()->Engine()->ActiveLayer()->Type(), kLayer32Bpp);
    EXPECT_EQ(fromSystem->Canvas()->Engine()->Width(), 40);
    EXPECT_EQ(modal.pending(), 0);
}

// Nothing on either clipboard: nothing is made and nothing is asked.
TEST_F(MainWindowClipboard, NewViaClipboardWithNothingHeldMakesNothing)
{
    ui->action_FileNewClip->trigger();
    EXPECT_EQ(w.AC(), nullptr);
    EXPECT_EQ(modal.seen().size(), 0u);
}

// Edit > Paste of another program's picture adds a layer of the document's channel depth: 16 bits per
// channel in a 16-bit document, each channel widened so that full stays full, and 8 bits in an 8-bit one.
TEST_F(MainWindowClipboard, PasteIntoADocumentKeepsItsChannelDepth)
{
    const struct
    {
        TLayerType document;
        TLayerType pasted;
    } cases[] = {{kLayer64Bpp, kLayer64Bpp}, {kLayer32Bpp, kLayer32Bpp}};
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 100, 50, 255));
    picture.setPixel(5, 3, qRgba(0, 0, 0, 0));
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.document));
        WidgetCanvas* c = w.newCanvas(40, 30, 72, k.document);
        ASSERT_NE(c, nullptr);
        CDovidEngine* e = c->Canvas()->Engine();
        ASSERT_EQ(e->LC16(), k.document == kLayer64Bpp);
        QGuiApplication::clipboard()->setImage(picture);
        const int layers = e->LayerCount(), steps = c->Canvas()->Data()->Undo()->Count();

        Q_EMIT ui->menu_Edit->aboutToShow();
        ASSERT_TRUE(ui->action_EditPaste->isEnabled());
        ui->action_EditPaste->trigger();

        ASSERT_EQ(e->LayerCount(), layers + 1);
        EXPECT_EQ(c->Canvas()->Data()->Undo()->Count(), steps + 1);
        const CDovidLayer* layer = e->ActiveLayer();
        ASSERT_EQ(layer->Type(), k.pasted);
        if (k.pasted == kLayer64Bpp) {
            EXPECT_EQ(layer->Img64().PixelGet(0, 0), TBpp64(50 * 257, 100 * 257, 200 * 257, 65535));
            EXPECT_EQ(layer->Img64().PixelGet(5, 3), TBpp64());
        } else {
            EXPECT_EQ(layer->Img32().PixelGet(0, 0), TBpp32(50, 100, 200, 255));
        }
        SetClipboardEmpty();
    }
    EXPECT_EQ(modal.seen().size(), 0u);
}

} // namespace
