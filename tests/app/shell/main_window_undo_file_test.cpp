// Undo and redo of a canvas-wide step (Canvas Size, Image Size, Crop, Merge All) give back the document's
// pictures and properties, never where it is saved: after a Save As the tab keeps the new name and Save
// writes the new file, while the file saved before is left as it was.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabBar>

#include <functional>

#include "app/dialogs/dialog_canvas_size.h"
#include "app/dialogs/dialog_image_size.h"
#include "app/dialogs/dialog_layer_merge.h"
#include "app/shell/document_area.h"
#include "engine/select/select_shape.h"
#include "formats/native/qvp_file.h"
#include "tests/app/shell/painting_support.h"

using namespace vesk;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UndoKeepsTheFile : public vesk::test::PaintingWindow
{
protected:
    QString Path(const char* name) const { return data.root() + QStringLiteral("/") + QLatin1String(name); }

    void SaveAs(const QString& path)
    {
        modal.chooseFile(path);
        ASSERT_TRUE(Choose(ui->action_FileSaveAs));
        modal.clearAnswers();
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    }

    // The text of the active document's tab, as the painter reads it, without the document's memory that
    // the tab shows after the name.
    QString TabText() const
    {
        QTabBar* tabs = w.Central()->mdiArea->findChild<QTabBar*>();
        QString text = tabs && tabs->currentIndex() >= 0 ? tabs->tabText(tabs->currentIndex()) : QString();
        static const QRegularExpression memory(QStringLiteral(" \\[[0-9.]+ (B|KB|MB|GB)\\]$"));
        return text.remove(memory);
    }

    // Ctrl+S over the window; no dialog may come.
    void CtrlS()
    {
        modal.clearSeen();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        Key(Qt::Key_S, Qt::ControlModifier);
        for (const vesk::test::TModalSeen& seen : modal.seen())
            ADD_FAILURE() << "Ctrl+S showed " << seen.className.toStdString() << ": "
                          << seen.text.toStdString();
    }

    // A vertical drag through the middle, right after an undo: the step it records takes the undone
    // one's place, so the history's length does not tell when it is in. False when it is not within two
    // seconds.
    bool StrokeOverUndone()
    {
        const QPointF mid = QRectF(canvas->rect()).center();
        vesk::test::MouseStroke(canvas, mid - QPointF(0, 60), mid + QPointF(0, 60));
        QElapsedTimer t;
        t.start();
        while (Undo()->CanRedo() || Engine()->Working() || canvas->Canvas()->Brushing()) {
            if (t.elapsed() > 2000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QApplication::processEvents();
        return true;
    }

    // The image point under the widget point at, now.
    QPoint ImagePoint(QPointF at) const
    {
        double x = 0, y = 0;
        canvas->Canvas()->View()->ClientToImage(at.x() * canvas->devicePixelRatioF(),
                                                at.y() * canvas->devicePixelRatioF(), x, y);
        return QPoint(int(x), int(y));
    }

    // The alpha of a file's composite at an image point; -1 when the file does not open.
    static int FileAlpha(const QString& path, QPoint p, int* width = nullptr)
    {
        CImage32 merged;
        if (!CDovidFileQVP::OpenMerged(&merged, path.toStdWString())) return -1;
        if (width) *width = merged.Width();
        if (p.x() < 0 || p.y() < 0 || p.x() >= merged.Width() || p.y() >= merged.Height()) return 0;
        return merged.PixelGet(p.x(), p.y()).a;
    }

    template <class Dialog> void Size(QAction* action, int width, int height)
    {
        modal.answer([width, height](QWidget* widget) {
            auto* d = dynamic_cast<Dialog*>(widget);
            ASSERT_NE(d, nullptr);
            d->setWidth(width);
            d->setHeight(height);
            d->accept();
        });
        ASSERT_TRUE(Choose(action));
        modal.clearAnswers();
    }

    struct TStep
    {
        const char* name;
        std::function<void()> run;
    };
    std::vector<TStep> Steps()
    {
        return {
            {"canvas size", [this] { Size<DialogCanvasResize>(ui->action_EditResize, 700, 600); }},
            {"image size", [this] { Size<DialogCanvasReso2>(ui->action_EditResolution, 300, 280); }},
            {"crop",
             [this] {
                 EventSelectRect(canvas->Canvas()->Event(), 2, 2, 250, 250, 0, 0, TSelectOp(0));
                 modal.pressButton(QMessageBox::No);
                 ASSERT_TRUE(Choose(ui->action_EditTrimming));
                 modal.clearAnswers();
                 ASSERT_EQ(Engine()->Width(), 250);
             }},
            {"merge all",
             [this] {
                 ASSERT_TRUE(Choose(ui->action_LayerAddARGB));
                 modal.accept();
                 ASSERT_TRUE(Choose(ui->action_LayerMergeAll));
                 modal.clearAnswers();
                 ASSERT_EQ(Engine()->LayerCount(), 1);
             }},
        };
    }
};

// A stroke, Save As n1, the step, Save As n2, Undo, a new stroke, Ctrl+S: n2 gets the stroke, n1 stays.
TEST_F(UndoKeepsTheFile, UndoAfterSaveAsKeepsTheNewFile)
{
    for (const TStep& step : Steps()) {
        SCOPED_TRACE(step.name);
        const QString n1 = Path("n1.qvp"), n2 = Path("n2.qvp");
        QFile::remove(n1);
        QFile::remove(n2);
        ASSERT_NE(Open(), nullptr);
        ASSERT_TRUE(Stroke());
        SaveAs(n1);
        step.run();
        if (HasFatalFailure()) return;
        SaveAs(n2);
        ASSERT_EQ(TabText().toStdString(), "n2.qvp");
        const QByteArray n1Bytes = Bytes(n1), n2Bytes = Bytes(n2);

        ASSERT_TRUE(Choose(ui->action_EditUndo));
        EXPECT_EQ(Engine()->Width(), 256);
        EXPECT_EQ(TabText().toStdString(), "n2.qvp");
        EXPECT_EQ(Engine()->FileName(), n2.toStdWString());
        EXPECT_TRUE(canvas->IsEdited()) << "the document differs from n2 now";

        const QPoint mark = ImagePoint(QRectF(canvas->rect()).center() + QPointF(0, 40));
        ASSERT_EQ(Engine()->ActiveLayer()->Img32().PixelGet(mark.x(), mark.y()).a, 0);
        ASSERT_TRUE(StrokeOverUndone());
        ASSERT_GT(Engine()->ActiveLayer()->Img32().PixelGet(mark.x(), mark.y()).a, 0);
        EXPECT_EQ(TabText().toStdString(), "n2.qvp");
        EXPECT_TRUE(canvas->IsEdited());

        CtrlS();
        EXPECT_FALSE(canvas->IsEdited());
        EXPECT_TRUE(Bytes(n1) == n1Bytes) << "the older file was rewritten";
        EXPECT_FALSE(Bytes(n2) == n2Bytes) << "Ctrl+S did not write the file chosen last";
        int width = 0;
        EXPECT_GT(FileAlpha(n2, mark, &width), 0) << "the new stroke is not in the file chosen last";
        EXPECT_EQ(width, 256);
        EXPECT_EQ(FileAlpha(n1, mark), 0);
        ASSERT_TRUE(Choose(ui->action_FileClose));
    }
}

// The step, Undo, Save As n3, Redo: the step comes back in n3's document, and Ctrl+S writes it to n3.
TEST_F(UndoKeepsTheFile, RedoAfterSaveAsKeepsTheNewFile)
{
    const QString n1 = Path("n1.qvp"), n3 = Path("n3.qvp");
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(Stroke());
    SaveAs(n1);
    Size<DialogCanvasResize>(ui->action_EditResize, 700, 600);
    ASSERT_EQ(Engine()->Width(), 700);
    ASSERT_TRUE(Choose(ui->action_EditUndo));
    ASSERT_EQ(Engine()->Width(), 256);
    SaveAs(n3);
    const QByteArray n1Bytes = Bytes(n1), n3Bytes = Bytes(n3);
    EXPECT_FALSE(canvas->IsEdited());

    ASSERT_TRUE(Choose(ui->action_EditRedo));
    EXPECT_EQ(Engine()->Width(), 700);
    EXPECT_EQ(TabText().toStdString(), "n3.qvp");
    EXPECT_EQ(Engine()->FileName(), n3.toStdWString());
    EXPECT_TRUE(canvas->IsEdited());

    CtrlS();
    EXPECT_TRUE(Bytes(n1) == n1Bytes) << "the older file was rewritten";
    EXPECT_FALSE(Bytes(n3) == n3Bytes) << "Ctrl+S did not write the file chosen last";
    int width = 0;
    EXPECT_GE(FileAlpha(n3, QPoint(0, 0), &width), 0);
    EXPECT_EQ(width, 700);

    // Undo once more: the document differs from what n3 holds now, and it is still n3's.
    ASSERT_TRUE(Choose(ui->action_EditUndo));
    EXPECT_EQ(TabText().toStdString(), "n3.qvp");
    EXPECT_TRUE(canvas->IsEdited());
}

} // namespace
