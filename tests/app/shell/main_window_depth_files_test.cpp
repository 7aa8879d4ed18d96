// A document of 16 bits a channel through the files a painter saves it to: reopened from QVP it is still
// 16-bit (its tab says so and a new layer is 16-bit like the layers it holds), and Save As PSD, whose file
// holds 8 bits a channel, asks before it drops the depth, as it does for an 8-bit document holding a
// 16-bit layer; Cancel writes nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/document/dialog_new.h"
#include "app/document/new_standard.h"
#include "app/shell/document_area.h"
#include "app/strings/main_texts.h"
#include "app/widgets/panel_registry.h"
#include "tests/app/shell/painting_support.h"

using namespace vesk;

namespace {

class DepthFiles : public vesk::test::PaintingWindow
{
protected:
    QString Path(const char* name) const { return data.root() + QStringLiteral("/") + QLatin1String(name); }

    // File > New, a colour canvas of the depth chosen in the dialog.
    void New(bool sixteen)
    {
        modal.answer([sixteen](QWidget* widget) {
            auto* d = qobject_cast<DialogNew*>(widget);
            ASSERT_NE(d, nullptr);
            d->tabs->setCurrentIndex(0);
            d->standard->setWidth(256);
            d->standard->setHeight(256);
            d->standard->layerCombo->setCurrentIndex(0);
            d->standard->depthCombo->setCurrentIndex(sixteen ? 1 : 0);
            d->accept();
        });
        ASSERT_TRUE(Choose(ui->action_FileNew));
        modal.clearAnswers();
        canvas = w.AC();
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(Engine()->LayerAt(0)->Type(), sixteen ? kLayer64Bpp : kLayer32Bpp);
    }

    // File > Close, its changes dropped when it asks.
    void CloseDocument()
    {
        modal.pressButton(QMessageBox::No);
        ASSERT_TRUE(Choose(ui->action_FileClose));
        modal.clearAnswers();
        ASSERT_EQ(w.AC(), nullptr);
        canvas = nullptr;
    }

    // A right click on the bottom layer's row in the layer panel, then Convert > 16 bit/ch in the menu it
    // opens; false when the menu did not offer it.
    bool ConvertBottomLayerTo16Bits()
    {
        WidgetLayer* dock = Man()->Layer();
        if (!dock || !dock->list || !dock->list->isVisible()) return false;
        WidgetLayerList* list = dock->list;
        std::vector<CDovidLayer*> layers;
        std::vector<int> indices;
        CDovidView* view = canvas->Canvas()->View();
        list->model.LayerList(view, layers, indices);
        const int pos = int(std::find(indices.begin(), indices.end(), 0) - indices.begin());
        if (pos == int(indices.size())) return false;
        const QPoint row(list->model.IndentOfs(view, pos) + 130,
                         (Engine()->LayerCount() - 1 - pos) * list->model.RowHeight() - list->barV->value() +
                             20);
        bool offered = false;
        QTimer::singleShot(0, [&offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            QAction* convert = nullptr;
            for (QAction* a : menu->actions())
                if (QMenu* sub = a->menu())
                    for (QAction* b : sub->actions())
                        if (b->text() == QLatin1String("16 bit/ch")) convert = b;
            menu->close();
            offered = convert && convert->isEnabled();
            if (offered) convert->trigger();
        });
        QTest::mousePress(list, Qt::RightButton, Qt::NoModifier, row);
        QTest::mouseRelease(list, Qt::RightButton, Qt::NoModifier, row);
        QApplication::processEvents();
        return offered;
    }

    // The text of the active document's tab, as the painter reads it.
    QString TabText() const
    {
        QTabBar* tabs = w.Central()->mdiArea->findChild<QTabBar*>();
        return tabs && tabs->currentIndex() >= 0 ? tabs->tabText(tabs->currentIndex()) : QString();
    }

    // The message boxes the answerer met since it was last cleared, by text.
    int Asked(const QString& text) const
    {
        int n = 0;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            n += seen.className == QLatin1String("QMessageBox") && seen.text == text;
        return n;
    }
};

// File > New 16 bit/ch, a stroke, Save As QVP, close, File > Open, Layer > Add: the reopened document is the
// 16-bit one that was saved, in its tab and in the layer it adds.
TEST_F(DepthFiles, A16BitDocumentReopenedFromQvpKeepsItsDepth)
{
    ASSERT_NO_FATAL_FAILURE(New(true));
    ASSERT_TRUE(Stroke());
    ASSERT_TRUE(TabText().contains(QStringLiteral("(16 bit/ch)"))) << TabText().toStdString();
    const QString path = Path("deep.qvp");
    modal.chooseFile(path);
    ASSERT_TRUE(Choose(ui->action_FileSaveAs));
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_NO_FATAL_FAILURE(CloseDocument());

    modal.clearSeen();
    modal.chooseFile(path);
    ASSERT_TRUE(Choose(ui->action_FileOpen));
    canvas = w.AC();
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(Engine()->LayerAt(0)->Type(), kLayer64Bpp);
    EXPECT_TRUE(Engine()->LC16());
    EXPECT_TRUE(TabText().contains(QStringLiteral("(16 bit/ch)"))) << TabText().toStdString();
    ASSERT_TRUE(Choose(ui->action_LayerAddARGB));
    ASSERT_EQ(Engine()->LayerCount(), 2);
    EXPECT_EQ(Engine()->ActiveLayer()->Type(), kLayer64Bpp) << "the new layer is not 16-bit";
}

// Save As PSD of a 16-bit document asks first, and Cancel writes nothing; OK writes the file. So does an
// 8-bit document whose layer was converted to 16 bit/ch in the layer panel. An 8-bit document of 8-bit
// layers is not asked.
TEST_F(DepthFiles, SaveAsPsdOf16BitsAsksFirstAndCancelWritesNothing)
{
    const QString question = Trans_StrMain(790);
    const struct
    {
        const char* what;
        bool sixteen;
        bool deepLayer;                     // the 8-bit document's layer converted to 16 bit/ch
        QMessageBox::StandardButton answer; // NoButton: no question may come
        bool written;
    } cases[] = {
        {"16-bit, Cancel", true, false, QMessageBox::Cancel, false},
        {"16-bit, OK", true, false, QMessageBox::Ok, true},
        {"8-bit holding a 16-bit layer, Cancel", false, true, QMessageBox::Cancel, false},
        {"8-bit", false, false, QMessageBox::NoButton, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_NO_FATAL_FAILURE(New(k.sixteen));
        ASSERT_TRUE(Stroke());
        if (k.deepLayer) {
            ASSERT_TRUE(ConvertBottomLayerTo16Bits());
            ASSERT_EQ(Engine()->LayerAt(0)->Type(), kLayer64Bpp);
            ASSERT_FALSE(Engine()->LC16()) << "the document stays 8 bit/ch";
        }
        const QString path = Path(k.sixteen || k.deepLayer ? "deep.psd" : "plain.psd");
        QFile::remove(path);
        modal.clearSeen();
        modal.chooseFile(path);
        if (k.answer != QMessageBox::NoButton) modal.pressButton(k.answer);
        ASSERT_TRUE(Choose(ui->action_FileSaveAs));
        modal.clearAnswers();
        EXPECT_EQ(Asked(question), k.answer != QMessageBox::NoButton ? 1 : 0);
        EXPECT_EQ(QFile::exists(path), k.written);
        CloseDocument();
    }
}

} // namespace
