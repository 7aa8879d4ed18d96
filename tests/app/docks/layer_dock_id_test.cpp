/*
 * Drives the layer list's Edit ID action through its modal dialog on a small tree of folders and
 * checks the layer table, the undo count and the drawn pixels. Replies to dialogs are queued on
 * modal before the action is triggered, since the dialog opens and closes while trigger() runs.
 * Table() and Steps() are read before an edit and compared after it, which shows both a change and
 * the absence of one.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>

#include <utility>
#include <vector>

#include "app/dialogs/dialog_layer_id.h"
#include "app/glue/qt_image.h"
#include "tests/app/docks/layer_dock_fixture.h"

using namespace vesk;

namespace {

// Layers bottom first: P (pixels, root), F (folder, root), G (folder in F), C (pixels in G).
class LayerIdDock : public test::LayerDock
{
protected:
    LayerIdDock() : LayerDock(4)
    {
        // The base constructor can return with canvas null, and e() reads through canvas. The
        // tests then stop at their own ASSERT_TRUE(canvas).
        if (!canvas) return;
        CDovidLayer* f = e()->LayerAt(1);
        f->SetType(kLayerFolder);
        e()->LayerAt(2)->SetType(kLayerFolder);
        // Parents are stored as layer IDs, not as indices, so G points at F's ID and C at G's.
        e()->LayerAt(2)->SetParentID(f->ID());
        e()->LayerAt(3)->SetParentID(e()->LayerAt(2)->ID());
        // F is the active layer at the start, so an Edit with no SetActive before it works on
        // index 1.
        e()->SetActive(1);
        // This flag is static and outlives a test; without the reset a position kept by an earlier
        // test would replace the centred first opening.
        DialogLayerID::gPosInit = false;
    }

    int Id(int index) const { return e()->LayerAt(index)->ID(); }

    // ID and parent of each layer, bottom first. Comparing two of these tables catches a change to
    // a layer other than the edited one too.
    std::vector<std::pair<int, int>> Table() const
    {
        std::vector<std::pair<int, int>> t;
        for (int i = 0; i < e()->LayerCount(); ++i)
            t.emplace_back(e()->LayerAt(i)->ID(), e()->LayerAt(i)->ParentID());
        return t;
    }

    // Edit ID from the layer menu with the texts typed in and OK, or Cancel when accept is false, and OK on
    // the warning that follows when warned; the dialog's position on the screen when it was open.
    QPoint Edit(const QString& id, const QString& parent, bool accept = true, QPoint moveTo = QPoint(-1, -1),
                bool warned = false)
    {
        QPoint at;
        // Captures locals by reference, which holds because the handler runs inside trigger()
        // below, before Edit returns.
        modal.answer([&](QWidget* w) {
            auto* d = dynamic_cast<DialogLayerID*>(w);
            ASSERT_NE(d, nullptr);
            at = d->pos();
            if (moveTo.x() >= 0) d->move(moveTo);
            // A null QString leaves the field as the dialog filled it; an empty but non-null text
            // would be typed in.
            if (!id.isNull()) d->editID->setText(id);
            if (!parent.isNull()) d->editParentID->setText(parent);
            accept ? d->accept() : d->reject();
        });
        // Queued second because the warning appears only after the dialog has been accepted.
        if (warned) modal.pressButton(QMessageBox::Ok);
        list()->actEditID->trigger();
        return at;
    }
};

TEST_F(LayerIdDock, OpensFilledCentredFirstThenWhereItWasClosedAndCancelRecordsNothing)
{
    ASSERT_TRUE(canvas);
    QString shownId, shownParent;
    QPoint first;
    modal.answer([&](QWidget* widget) {
        auto* d = dynamic_cast<DialogLayerID*>(widget);
        ASSERT_NE(d, nullptr);
        shownId = d->editID->text();
        shownParent = d->editParentID->text();
        first = d->pos();
        // A plain dialog of the same size, placed by the same helper, gives the expected position
        // without fixed screen coordinates.
        QDialog probe;
        probe.resize(d->size());
        vesk::InitDialogPos(&probe, &w);
        EXPECT_EQ(d->pos(), probe.pos());
        d->reject();
    });
    const auto before = Table();
    const int steps = Steps();
    list()->actEditID->trigger();
    EXPECT_EQ(shownId, QString::number(Id(1)));
    // -1 is the parent of a layer at the root, where F lies.
    EXPECT_EQ(shownParent, "-1");
    EXPECT_EQ(Table(), before);
    EXPECT_EQ(Steps(), steps);

    // The first call moves the dialog and cancels, the second only reports where it opened, so a
    // cancelled dialog must keep its place as well.
    Edit(QString(), QString(), false, first + QPoint(37, 23));
    EXPECT_EQ(Edit(QString(), QString(), false), first + QPoint(37, 23));
    EXPECT_EQ(Table(), before);
    EXPECT_EQ(Steps(), steps);
}

TEST_F(LayerIdDock, RefusedPairsWarnAndChangeNothing)
{
    ASSERT_TRUE(canvas);
    // F is active for each row. Id(1) as the ID therefore keeps F's own and leaves the parent as
    // the fault; Id(2) is G, which lies in F, and Id(0) already belongs to P. The last text is a
    // part of the warning, so a refusal by the wrong rule fails too.
    const struct
    {
        const char* what;
        int id, parent;
        const char* says;
    } cases[] = {
        {"own ID as parent", Id(1), Id(1), "own parent"},
        {"new ID as parent", 77, 77, "own parent"},
        {"a folder inside it", Id(1), Id(2), "inside itself"},
        {"a pixel layer", Id(1), Id(0), "must be a layer folder"},
        {"a missing folder", Id(1), 999, "no folder"},
        {"a duplicate ID", Id(0), -1, "already used"},
        {"the root mark as ID", -1, -1, "root"},
    };
    for (const auto& c : cases) {
        const auto before = Table();
        const int steps = Steps();
        modal.clearSeen();
        Edit(QString::number(c.id), QString::number(c.parent), true, QPoint(-1, -1), true);
        // The ID dialog and then the warning. It is an ASSERT because the next lines read the
        // second entry.
        ASSERT_EQ(modal.seen().size(), 2u) << c.what;
        EXPECT_EQ(modal.seen()[1].className, "QMessageBox") << c.what;
        EXPECT_TRUE(modal.seen()[1].text.contains(QString::fromLatin1(c.says))) << c.what;
        EXPECT_EQ(Table(), before) << c.what;
        EXPECT_EQ(Steps(), steps) << c.what;
    }
}

TEST_F(LayerIdDock, AValidPairIsOneUndoStep)
{
    ASSERT_TRUE(canvas);
    const auto before = Table();
    const int steps = Steps();
    // A pixel layer moves into the inner folder under a new ID; a folder's own kept ID stays allowed.
    e()->SetActive(0);
    Edit(QStringLiteral("41"), QString::number(Id(2)));
    EXPECT_EQ(Id(0), 41);
    EXPECT_EQ(e()->LayerAt(0)->ParentID(), Id(2));
    EXPECT_EQ(Steps(), steps + 1);
    // One modal seen means that no warning followed the dialog.
    EXPECT_TRUE(modal.seen().size() == 1 && modal.seen()[0].answered);
    w.onEditUndo();
    EXPECT_EQ(Table(), before);

    // Steps() leaves out undone steps, so it is back at steps here. OK with both fields untouched
    // therefore records a step of its own, though the table stays the same.
    e()->SetActive(2);
    Edit(QString(), QString());
    EXPECT_EQ(Table(), before);
    EXPECT_EQ(Steps(), steps + 1);
}

// A layer given the top level in the dialog leaves its hidden folders on the canvas at once (the canvas
// walks the cached tree), and comes back under them with Undo and out again with Redo.
TEST_F(LayerIdDock, ANewParentShowsOnTheCanvasAtOnce)
{
    ASSERT_TRUE(canvas);
    // With the checkerboard off and a white background, a spot where no layer is drawn reads as
    // white.
    e()->SetCheckerBG(false);
    e()->SetBackgroundColor(TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
    // Hides F only. C stays visible itself but lies in G inside F, so its red fill must not show.
    e()->LayerAt(1)->SetVisible(false);
    e()->LayerAt(3)->Img32().Fill(TBpp32::FromWord(0xFFFF0000u));
    e()->SetLayerEdit(e()->LayerAt(3));
    e()->SetActive(3);
    w.dovidUpdate(0xFFFFFF);
    // Repaints, then reads the widget's pixel at the middle of the image. The alpha bits are
    // forced on so that the comparison rests on the colour alone.
    const auto shown = [&] {
        canvas->onUpdateDirty();
        QApplication::processEvents();
        double cx = 0, cy = 0;
        view()->ImageToClient(e()->Width() / 2, e()->Height() / 2, cx, cy);
        const QImage shot = canvas->grab().toImage();
        const qreal r = shot.devicePixelRatio();
        return shot.pixel(int(cx / r), int(cy / r)) | 0xFF000000u;
    };
    ASSERT_EQ(shown(), 0xFFFFFFFFu) << "the hidden folder shows its layer";
    // Keeps C's ID and changes its parent only, so the new pixel colour can come only from the
    // move to the root.
    Edit(QString::number(Id(3)), QStringLiteral("-1"));
    ASSERT_EQ(e()->LayerAt(3)->ParentID(), -1);
    EXPECT_EQ(shown(), 0xFFFF0000u) << "the top-level layer is drawn as hidden";
    w.onEditUndo();
    ASSERT_EQ(e()->LayerAt(3)->ParentID(), Id(2));
    EXPECT_EQ(shown(), 0xFFFFFFFFu) << "undone, the layer is not hidden in its folder again";
    w.onEditRedo();
    EXPECT_EQ(shown(), 0xFFFF0000u) << "redone, the layer is drawn as hidden";
}

} // namespace
