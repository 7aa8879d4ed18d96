/*
 * Exercises the layer list with clicks, wheel turns, drags, file drops and menu actions, and
 * checks the engine's layers, the selection and the undo count. Rows are hit through Name() and
 * Eye() of the fixture, and replies to dialogs are queued on modal before the call that opens
 * them. Names() and Steps() taken before an action show afterwards whether it changed the
 * document. DialogLayerDrop::gType is static and shared by the drop tests, so those that depend on
 * it or change it set it back to 0.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

#include "engine/command/layer_add.h"
#include "engine/layer/layer_mask.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_open.h"
#include "platform/keystate/keystate.h"
#include "tests/app/docks/layer_dock_fixture.h"
#include "tests/formats/pagedoc/doc_open_fixture.h"
#include "tests/support/process_memory.h"
#include "vesk/core/key_state.h"

using namespace vesk;

namespace {

class LayerListDock : public test::LayerDock
{
protected:
    // One character per layer, bottom first, so the character's position is the layer's index:
    // "00100100" means that layers 2 and 5 are selected.
    std::string Selection() const
    {
        std::string s;
        for (int i = 0; i < e()->LayerCount(); ++i)
            s += e()->LayerTable().Selected(i) ? '1' : '0';
        return s;
    }
    // Copies the names, so a list taken before an action stays comparable after layers have come
    // or gone.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < e()->LayerCount(); ++i)
            out.push_back(e()->LayerAt(i)->Name());
        return out;
    }
    // Sends a single raw event, so that a test can order presses and double clicks itself. A
    // release reports no button held, because Qt's buttons() gives the state after the event.
    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button)
    {
        QMouseEvent event(type, QPointF(p), QPointF(list()->mapToGlobal(p)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(list(), &event);
    }
    // Adds the layers straight to the engine; one update after the loop then lets the dock catch
    // up with all of them.
    void AddRows(int n)
    {
        for (int i = 0; i < n; ++i)
            e()->AddLayer32(false, false);
        w.dovidUpdate(DOVID_UPDATE_LAYER_R);
    }
    QString Folder() const { return data.root() + QStringLiteral("/"); }
    QString Png(const QString& name)
    {
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(0xff336699);
        const QString path = Folder() + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Saves a document with one layer per name, bottom first. Initialize already makes the first
    // layer, so layers[0] names that one and the loop adds from index 1; the list must not be
    // empty.
    QString Qvp(const QString& name, std::vector<std::wstring> layers)
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(64, 48, kLayer32Bpp);
        doc.LayerAt(0)->SetName(layers[0]);
        for (size_t i = 1; i < layers.size(); ++i)
            doc.AddLayer32(false, false)->SetName(layers[i]);
        CQVISaveInfo info;
        const QString path = Folder() + name;
        EXPECT_TRUE(CDovidFileQVP::Save(&doc, path.toStdWString(), &info));
        return path;
    }
    // QDropEvent holds only a pointer to the mime data, so mime is declared first and outlives the
    // event.
    void Drop(const QList<QUrl>& urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the widget: the application routes drops only inside a drag it runs itself.
        static_cast<QObject*>(list())->event(&event);
    }
};

} // namespace

// A Shift click selects from the active layer to the row; a Command click on the active layer leaves it.
TEST_F(LayerListDock, RangeAndToggleClicks)
{
    ASSERT_TRUE(canvas);
    // Selection() must show layer 2 alone before the click, as the range is counted from the
    // active layer.
    e()->SetActive(2);
    {
        // The block ends the fake Shift before the fake Control below is made. The clicks
        // themselves carry no modifier, so the list has to read the key state.
        kv::CFakeKeyState keys(kv::ModifierBitShift);
        QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, Name(7));
    }
    // Layers 2 to 7, both ends included, while the active layer stays where it was.
    EXPECT_EQ(Selection(), "00111111");
    EXPECT_EQ(e()->ActiveIndex(), 2);

    e()->SetActive(2);
    kv::CFakeKeyState keys(kv::ModifierBitControl);
    // The active layer is the only one selected here, and toggling it off would leave no selection
    // at all.
    QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, Name(2));
    EXPECT_EQ(Selection(), "00100000");
    QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, Name(5));
    EXPECT_EQ(Selection(), "00100100");
}

// A plain click on a row makes its layer active; the panel shows it.
TEST_F(LayerListDock, ClickActivatesAndPanelFollows)
{
    ASSERT_TRUE(canvas);
    e()->LayerAt(4)->SetAlpha(128);
    QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, Name(4));
    EXPECT_EQ(e()->ActiveIndex(), 4);
    // 128 is half of an 8-bit alpha, about 50.2 percent, and the label shows it as a whole number.
    EXPECT_EQ(panel()->alphaLabel->text(), QStringLiteral("50 %"));
}

// The second press of a double click on the eye switches it back; on the name it is no press at all.
TEST_F(LayerListDock, DoubleClickOnTheEyeTogglesTwice)
{
    ASSERT_TRUE(canvas);
    const QPoint eye = Eye(3);
    Send(QEvent::MouseButtonPress, eye, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, eye, Qt::LeftButton);
    EXPECT_FALSE(e()->LayerAt(3)->Visible());
    // Qt delivers a double click in place of the second press, so the list has to treat it as a
    // press on the eye: the first press hid the layer, this one shows it.
    Send(QEvent::MouseButtonDblClick, eye, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, eye, Qt::LeftButton);
    EXPECT_TRUE(e()->LayerAt(3)->Visible());

    const QPoint name = Name(3);
    // Visibility must stay as it is, since this point lies 120 pixels to the right of the eye.
    Send(QEvent::MouseButtonDblClick, name, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, name, Qt::LeftButton);
    EXPECT_TRUE(e()->LayerAt(3)->Visible());
}

TEST_F(LayerListDock, WheelAndSpaceScrolling)
{
    ASSERT_TRUE(canvas);
    // Makes 68 rows with the fixture's 8, enough to give the scroll bar a range.
    AddRows(60);
    QScrollBar* bar = list()->barV;
    ASSERT_GT(bar->maximum(), 0);
    const int row = list()->model.RowHeight();
    bar->setValue(0);
    // The angle delta is one wheel notch of 120 on the x axis and 0 on the y axis, so only a list
    // that also reads sideways turns will move.
    QWheelEvent sideways(QPointF(5, 5), QPointF(list()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(120, 0),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list(), &sideways);
    EXPECT_EQ(bar->value(), row);

    // With Space held, a drag scrolls the list instead of moving a layer.
    KeyEventDown(Qt::Key_Space);
    QTest::mousePress(list(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 300));
    QTest::mouseMove(list(), QPoint(100, 200));
    QTest::mouseMove(list(), QPoint(100, 150));
    // The pointer went up from 300 to 150 in two moves, and the bar follows the whole distance
    // from the value it had at the press: row + 150.
    EXPECT_EQ(bar->value(), row + 150);
    // Moved away by hand so that the release has something to correct. It lands on row + 150
    // again, which shows that the position is worked out from the press and not from the bar's
    // current value.
    bar->setValue(0);
    QTest::mouseRelease(list(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    KeyEventUp(Qt::Key_Space);
    EXPECT_EQ(bar->value(), row + 150);
}

// Dropped images become layers named after their files, in order, after the drop dialog said so.
TEST_F(LayerListDock, DropImagesAsLayers)
{
    ASSERT_TRUE(canvas);
    // New layers go in above the active one. With the top layer active they land at index before
    // and upwards, which the name checks rely on.
    e()->SetActive(e()->LayerCount() - 1);
    const int before = e()->LayerCount();
    // 0 stands for adding layers. The dialog is accepted without touching its buttons, so this
    // stored choice decides what the drop does.
    DialogLayerDrop::gType = 0;
    modal.accept();
    // The web address is not a local file and is passed over without leaving a gap: four URLs give
    // three layers, and c.png comes right after b.png.
    Drop({QUrl::fromLocalFile(Png(QStringLiteral("a.png"))),
          QUrl::fromLocalFile(Png(QStringLiteral("b.png"))),
          QUrl(QStringLiteral("https://example.invalid/c.png")),
          QUrl::fromLocalFile(Png(QStringLiteral("c.png")))});
    ASSERT_EQ(e()->LayerCount(), before + 3);
    EXPECT_EQ(e()->LayerAt(before)->Name(), L"a.png");
    EXPECT_EQ(e()->LayerAt(before + 1)->Name(), L"b.png");
    EXPECT_EQ(e()->LayerAt(before + 2)->Name(), L"c.png");
    // The last layer added ends up active.
    EXPECT_EQ(e()->ActiveIndex(), before + 2);
}

// The drop dialog keeps its last choice and place; Cancel keeps the choice.
TEST_F(LayerListDock, DropDialogRemembersChoiceAndPlace)
{
    ASSERT_TRUE(canvas);
    const QList<QUrl> urls{QUrl::fromLocalFile(Png(QStringLiteral("p.png")))};
    const int before = e()->LayerCount();
    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogLayerDrop*>(widget);
        ASSERT_TRUE(d);
        d->radioPattern->setChecked(true);
        d->move(140, 90);
        d->accept();
    });
    Drop(urls);
    // The accepted choice is stored as 1 for a pattern, and a pattern adds no layer to the
    // document.
    EXPECT_EQ(DialogLayerDrop::gType, 1);
    EXPECT_EQ(e()->LayerCount(), before);
    QPoint seenAt;
    bool patternChecked = false;
    modal.answer([&](QWidget* widget) {
        auto* d = qobject_cast<DialogLayerDrop*>(widget);
        ASSERT_TRUE(d);
        seenAt = d->pos();
        // Read before the other button is checked below, so it shows the state in which the dialog
        // opened.
        patternChecked = d->radioPattern->isChecked();
        d->radioAdd->setChecked(true);
        d->reject();
    });
    Drop(urls);
    EXPECT_EQ(seenAt, QPoint(140, 90));
    EXPECT_TRUE(patternChecked);
    // The dialog was rejected with the other button checked, so the stored choice must still be
    // the pattern.
    EXPECT_EQ(DialogLayerDrop::gType, 1);
    EXPECT_EQ(e()->LayerCount(), before);
    // The choice is static; left at 1 it would turn a later test's drop into a pattern.
    DialogLayerDrop::gType = 0;
}

// Drags of files are refused while the active layer is a vector layer.
TEST_F(LayerListDock, DragEnterRefusedOnVectorLayer)
{
    ASSERT_TRUE(canvas);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.png"))});
    {
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Starts as refused, so an accepted event afterwards can only be the list's doing.
        event.setAccepted(false);
        QApplication::sendEvent(list(), &event);
        EXPECT_TRUE(event.isAccepted());
    }
    // The new vector layer becomes the active one, which the next line makes sure of before the
    // same drag is tried again.
    EventLayerAdd(canvas->Canvas()->Event(), LayerAddVector);
    ASSERT_TRUE(e()->ActiveLayer()->IsVector());
    // A fresh event, as the first one already carries the list's answer.
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QApplication::sendEvent(list(), &event);
    EXPECT_FALSE(event.isAccepted());
}

// A native document's layers come in named as stored, a single one after the file; a file that does not
// read leaves the document as it was and says so.
TEST_F(LayerListDock, ImportDocuments)
{
    ASSERT_TRUE(canvas);
    e()->SetActive(e()->LayerCount() - 1);
    const int before = e()->LayerCount();
    list()->ImportAsLayer(Qvp(QStringLiteral("one.qvp"), {L"only"}));
    ASSERT_EQ(e()->LayerCount(), before + 1);
    // The stored name "only" gives way to the file's name because the document holds a single
    // layer.
    EXPECT_EQ(e()->ActiveLayer()->Name(), L"one.qvp");

    list()->ImportAsLayer(Qvp(QStringLiteral("two.qvp"), {L"x", L"y"}));
    // One layer from the first import and two from this one make before + 3.
    ASSERT_EQ(e()->LayerCount(), before + 3);
    EXPECT_EQ(e()->LayerAt(before + 1)->Name(), L"x");
    EXPECT_EQ(e()->LayerAt(before + 2)->Name(), L"y");

    const QString whole = Qvp(QStringLiteral("cut.qvp"), {L"p", L"q"});
    QFile cut(whole);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    const QByteArray bytes = cut.readAll();
    // The first half of the file stays intact, so reading starts well and fails partway, perhaps
    // with some data already taken in. The junk file below is wrong from its first byte.
    cut.resize(bytes.size() / 2);
    cut.close();
    QFile junk(Folder() + QStringLiteral("junk.qvp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(300, 'x'));
    junk.close();
    for (const QString& path : {whole, junk.fileName()}) {
        const std::vector<std::wstring> names = Names();
        const int steps = Steps();
        modal.clearSeen();
        list()->ImportAsLayer(path);
        // No layer may remain from the part that could be read, and the failure must not leave an
        // undo step either.
        EXPECT_EQ(Names(), names) << path.toStdString();
        EXPECT_EQ(Steps(), steps);
        // An ASSERT because back() on an empty list is undefined.
        ASSERT_FALSE(modal.seen().empty());
        EXPECT_EQ(modal.seen().back().className, QStringLiteral("QMessageBox"));
        EXPECT_TRUE(modal.seen().back().text.contains(QFileInfo(path).fileName()));
    }
}

// A page-store document of a thousand empty layers of the largest canvas, dropped on the list as layers or
// as a pattern, asks for more than ten gigabytes: with 600 MB left to the process both are refused on the
// file's description, before a layer is made, and the document keeps its layers and its history.
TEST_F(LayerListDock, ADroppedDocumentPastTheFreeMemoryIsRefusedOnItsDescription)
{
    ASSERT_TRUE(canvas);
    doc_test::TDocFile f;
    // A thousand empty layers take little room on disk, while the description still gives their
    // full number and size.
    doc_test::FinishEmptyLayers(f, 32760, 32760, 1000);
    const QString path = Folder() + QStringLiteral("large.qvz");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(f.dir.File()), path));
    for (const bool asPattern : {false, true}) {
        SCOPED_TRACE(asPattern ? "as a pattern" : "as layers");
        const std::vector<std::wstring> names = Names();
        const int steps = Steps();
        modal.clearSeen();
        // The choice is made in the dialog on each round, so the one stored by the round before
        // does not matter.
        modal.answer([asPattern](QWidget* widget) {
            auto* d = qobject_cast<DialogLayerDrop*>(widget);
            ASSERT_TRUE(d);
            (asPattern ? d->radioPattern : d->radioAdd)->setChecked(true);
            d->accept();
        });
        // What the step before freed goes back to the system, so that memory reused here shows in the peak.
        test::GiveBackFreedMemory();
        // Resets the process's peak, so that VmHWM read below covers the drop alone and not
        // earlier tests.
        ASSERT_TRUE(test::ResetPeakMemory());
        const int64_t resident = test::StatusKiB("VmRSS");
        {
            // 600 << 20 is 629,145,600 bytes, that is 600 MiB. The object lives only in this
            // block, so the checks after it run without the limit.
            const test::TAddressSpaceAbove limit(uint64_t(600) << 20);
            Drop({QUrl::fromLocalFile(path)});
        }
        // Both figures are in KiB and the shift by 10 turns the difference into MiB: a rise of
        // 51,200 KiB counts as 50. Layers made first and thrown away later would still show in the
        // peak.
        EXPECT_LT((test::StatusKiB("VmHWM") - resident) >> 10, 120 * test::kShadowFactor)
            << "layers were made before the refusal";
        EXPECT_EQ(Names(), names);
        EXPECT_EQ(Steps(), steps);
        ASSERT_FALSE(modal.seen().empty());
        EXPECT_EQ(modal.seen().back().className, QStringLiteral("QMessageBox"));
    }
    DialogLayerDrop::gType = 0;
}

// The bottom bar's actions must match what the document allows, both with a few layers and at the
// limit of 1024.
TEST_F(LayerListDock, BarFollowsTheDocument)
{
    ASSERT_TRUE(canvas);
    e()->SetActive(3);
    // Called directly, so the check does not wait for the window's own update.
    bottom()->updatePanel();
    for (QAction* a : {bottom()->actAdd, bottom()->actAdd8, bottom()->actAdd1, bottom()->actAddFolder,
                       bottom()->actDuplicate, bottom()->actMerge, bottom()->actRemove})
        EXPECT_TRUE(a->isEnabled()) << a->toolTip().toStdString();
    // Fills the table exactly: with 8 layers present, 1016 are added.
    AddRows(1024 - e()->LayerCount());
    ASSERT_EQ(e()->LayerCount(), 1024);
    bottom()->updatePanel();
    for (QAction* a : {bottom()->actAdd, bottom()->actAdd8, bottom()->actAdd1, bottom()->actAddFolder})
        EXPECT_FALSE(a->isEnabled()) << a->toolTip().toStdString();
    // Compared with the engine's own answer instead of a fixed value, so the bar and the engine
    // cannot disagree. Removing stays possible at the limit.
    EXPECT_EQ(bottom()->actDuplicate->isEnabled(), e()->CanDuplicateLayer());
    EXPECT_TRUE(bottom()->actRemove->isEnabled());
}

// File > Open As Layer on a document whose layer table is full adds nothing and says why: the file and the
// limit, for a picture and a document alike.
TEST_F(LayerListDock, OpenAsLayerAtTheLayerLimitSaysWhy)
{
    ASSERT_TRUE(canvas);
    const QString png = Png(QStringLiteral("full.png"));
    const QString qvp = Qvp(QStringLiteral("full.qvp"), {L"a", L"b"});
    // Comes after the two files are written, and fills the table to its last place, so that even
    // the one-layer picture has no room.
    AddRows(1024 - e()->LayerCount());
    ASSERT_EQ(e()->LayerCount(), 1024);
    for (const QString& path : {png, qvp}) {
        const int steps = Steps();
        // Emits the signal by hand, because triggering the action alone does not open the menu and
        // what is connected to the signal would not run.
        Q_EMIT w.findChild<QMenu*>(QStringLiteral("menu_File"))->aboutToShow();
        QAction* open = w.findChild<QAction*>(QStringLiteral("action_FileOpenAsLayer"));
        // The entry stays enabled at the limit; the refusal comes after a file has been chosen,
        // which lets the message name it.
        ASSERT_TRUE(open && open->isEnabled());
        modal.clearSeen();
        modal.chooseFile(path);
        open->trigger();
        EXPECT_EQ(e()->LayerCount(), 1024);
        EXPECT_EQ(Steps(), steps);
        // The file dialog first, then the message box. A third entry would mean that the user was
        // told twice.
        ASSERT_EQ(modal.seen().size(), 2u) << path.toStdString();
        EXPECT_EQ(modal.seen()[1].className, QStringLiteral("QMessageBox"));
        EXPECT_EQ(modal.seen()[1].text,
                  path +
                      QStringLiteral(" was not added: the document already holds 1024 layers, as many as a "
                                     "document can hold."));
    }
}

// The menu's rules read the right-clicked layer for the colour entries, the tags and the text entries.
TEST_F(LayerListDock, ContextMenuRules)
{
    ASSERT_TRUE(canvas);
    e()->SetActive(1);
    e()->AddLayer8(false, false, 0);
    // Read back from the engine, since the new layer goes in among the others and not at the top.
    const int grey = e()->ActiveIndex();
    w.dovidUpdate(DOVID_UPDATE_LAYER_R);
    e()->LayerAt(3)->SetUIColor(list()->uiColor(4));

    // The right press stores the row in rightClickIndex, and buildContextMenu works from that, so
    // the press has to come first.
    QTest::mousePress(list(), Qt::RightButton, Qt::NoModifier, Name(3));
    ASSERT_EQ(list()->rightClickIndex, 3);
    QMenu menu;
    list()->buildContextMenu(menu);
    for (int tag = 0; tag < 11; ++tag) {
        EXPECT_TRUE(list()->actUIColor[size_t(tag)]->isEnabled());
        // Tag 4 was set on this layer above, and exactly that one of the 11 entries may be
        // checked.
        EXPECT_EQ(list()->actUIColor[size_t(tag)]->isChecked(), tag == 4) << tag;
    }
    EXPECT_FALSE(list()->actFore2Lc->isEnabled()) << "a colour layer has no layer colour";
    EXPECT_FALSE(list()->menuText->isEnabled());
    EXPECT_FALSE(list()->actTextPasteProp->isEnabled());
    EXPECT_TRUE(list()->actConvertLC8->isChecked());
    EXPECT_TRUE(list()->actConvertLC16->isEnabled());
    EXPECT_FALSE(list()->actLayerMaskEnable->isEnabled());

    QTest::mousePress(list(), Qt::RightButton, Qt::NoModifier, Name(grey));
    QMenu second;
    list()->buildContextMenu(second);
    EXPECT_TRUE(list()->actFore2Lc->isEnabled());
    // This layer was given no tag, and that state is shown by entry 0.
    EXPECT_TRUE(list()->actUIColor[0]->isChecked());

    // Five pixels above the list's lower edge lies below the last of the few rows, so no layer is
    // hit and the index becomes -1.
    QTest::mousePress(list(), Qt::RightButton, Qt::NoModifier, QPoint(50, list()->height() - 5));
    EXPECT_EQ(list()->rightClickIndex, -1);
    QMenu third;
    list()->buildContextMenu(third);
    for (QAction* a : list()->actUIColor) {
        EXPECT_FALSE(a->isEnabled());
        EXPECT_FALSE(a->isChecked());
    }
    // Calls the slot directly, because trigger() does nothing on a disabled action. No row was
    // clicked, so the colour is read from the active layer.
    list()->onUIColor(2);
    EXPECT_EQ(e()->ActiveLayer()->UIColor().Word(), 0xff7d9be7u);
}

// The mask switch records no step, yet the document counts as changed.
TEST_F(LayerListDock, MaskSwitchMarksEditedWithoutStep)
{
    ASSERT_TRUE(canvas);
    EventLayerAddLM(canvas->Canvas()->Event());
    ASSERT_TRUE(e()->ActiveLayer()->HasMask());
    // Clears both the edit count and the canvas's own flag, so that IsEdited() at the end can be
    // true only through the mask switch.
    undo()->SetEditCount(0);
    canvas->mEdited = false;
    const int steps = Steps();
    QMenu menu;
    list()->buildContextMenu(menu);
    ASSERT_TRUE(list()->actLayerMaskEnable->isEnabled());
    EXPECT_TRUE(list()->actLayerMaskEnable->isChecked());
    // The entry was checked, so triggering it turns the mask off; the layer keeps its mask, whose
    // Enabled flag alone changes.
    list()->actLayerMaskEnable->trigger();
    EXPECT_FALSE(e()->ActiveLayer()->Mask()->Enabled);
    EXPECT_EQ(Steps(), steps);
    EXPECT_TRUE(canvas->IsEdited());
}

// Passes the texts straight to applyLayerID, without the dialog. "abc" is no number, and
// 99999999999 is above 2147483647, the largest 32-bit int, so each gives 0, while the valid text
// beside it is taken as it stands. Each call returns true and records one step.
TEST_F(LayerListDock, LayerIdTextsThatDoNotParseGiveZero)
{
    ASSERT_TRUE(canvas);
    const int steps = Steps();
    EXPECT_TRUE(list()->applyLayerID(QStringLiteral("abc"), QStringLiteral("-1")));
    EXPECT_EQ(e()->ActiveLayer()->ID(), 0);
    EXPECT_EQ(e()->ActiveLayer()->ParentID(), -1);
    EXPECT_TRUE(list()->applyLayerID(QStringLiteral("12"), QStringLiteral("99999999999")));
    EXPECT_EQ(e()->ActiveLayer()->ID(), 12);
    EXPECT_EQ(e()->ActiveLayer()->ParentID(), 0);
    EXPECT_EQ(Steps(), steps + 2);
}

// A row dragged up by more than half a row moves its layer there as one step.
TEST_F(LayerListDock, DragMovesTheLayer)
{
    ASSERT_TRUE(canvas);
    e()->SetActive(2);
    const int steps = Steps();
    // Name() lies 20 pixels below the top of its row, so 15 less ends 5 pixels below the top of
    // row 6.
    const QPoint from = Name(2), to = Name(6) + QPoint(0, -15);
    QTest::mousePress(list(), Qt::LeftButton, Qt::NoModifier, from);
    // Moves in steps of 10 pixels, as a hand would. The last step can stop short of the target, so
    // one more move goes exactly there.
    for (int y = from.y(); y >= to.y(); y -= 10)
        QTest::mouseMove(list(), QPoint(from.x(), y));
    QTest::mouseMove(list(), to);
    QTest::mouseRelease(list(), Qt::LeftButton, Qt::NoModifier, to);
    const std::vector<std::wstring> names = Names();
    EXPECT_NE(names[2], L"L2");
    EXPECT_EQ(Steps(), steps + 1);
    const auto moved = std::find(names.begin(), names.end(), L"L2");
    ASSERT_NE(moved, names.end());
    // Asks for index 5 or higher rather than an exact place, so the test does not hang on which
    // side of row 6 the layer lands.
    EXPECT_GE(moved - names.begin(), 5);
}

// The text entries belong to text layers, and a style can be applied only after one was copied.
TEST_F(LayerListDock, TextStyleCopyThenApply)
{
    ASSERT_TRUE(canvas);
    EventLayerAdd(canvas->Canvas()->Event(), LayerAddText);
    ASSERT_TRUE(e()->ActiveLayer()->IsText());
    const int text = e()->ActiveIndex();
    // The layer was added through the engine's event, so the dock is updated before its row is
    // clicked.
    w.dovidUpdate(DOVID_UPDATE_LAYER_R);
    QTest::mousePress(list(), Qt::RightButton, Qt::NoModifier, Name(text));
    QMenu menu;
    list()->buildContextMenu(menu);
    EXPECT_TRUE(list()->menuText->isEnabled());
    EXPECT_TRUE(list()->actTextCopyProp->isEnabled());
    EXPECT_FALSE(list()->actTextPasteProp->isEnabled());
    list()->actTextCopyProp->trigger();
    // A new menu is built because the entries' enabled state is worked out in buildContextMenu,
    // not at the moment of copying.
    QMenu again;
    list()->buildContextMenu(again);
    EXPECT_TRUE(list()->actTextPasteProp->isEnabled());
    // Counted after the copy, so the one step expected below belongs to applying the style, even
    // though it goes back to the layer it came from.
    const int steps = Steps();
    list()->actTextPasteProp->trigger();
    EXPECT_EQ(Steps(), steps + 1);
}
