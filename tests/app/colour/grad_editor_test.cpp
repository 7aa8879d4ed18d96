// The gradient editor: list operations, anchor editing through the properties panel, the list, bar and
// swatch widgets driven by synthesized pointer events, the built-in gradients, and the gradient map mode
// on a real canvas.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/canvas/widget_canvas.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_binding.h"
#include "app/colour/grad_prop.h"
#include "app/colour/grad_widgets.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "formats/resource/grad_list_file.h"
#include "tests/app/colour/colour_fixture.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/slider_moves.h"

using namespace vesk;

namespace {

using A = CGradMapMaker::Anchor;

// Builds a gradient with linear type and pad spread whose first half of stops is opaque black and
// the rest opaque white. SetAsDefault comes last, so the finished stops are the state that the
// revert button returns to and the gradient starts out unchanged; edits a test makes afterwards
// count as changes.
CGradMapMaker Named(const wchar_t* name, std::vector<double> stops = {0, 1})
{
    CGradMapMaker g;
    g.Init(name, GradLinear, GradPad);
    // A stop is black while i * 2 is below the number of stops. Three stops give black, black,
    // white (0 < 3, 2 < 3, 4 >= 3); four give two of each; the default pair gives black at 0 and
    // white at 1.
    for (size_t i = 0; i < stops.size(); ++i)
        g.AddAnchor(TBpp32::FromWord(i * 2 < stops.size() ? 0xFF000000 : 0xFFFFFFFF), 1.0,
                    CGradMapMaker::InterpLinear, stops[i]);
    g.SetAsDefault();
    return g;
}

std::vector<std::wstring> Names(const std::vector<CGradMapMaker>& list)
{
    std::vector<std::wstring> names;
    for (const CGradMapMaker& g : list)
        names.push_back(g.GetName());
    return names;
}

// Delivers a left-button event synchronously, so the caller can check the result on the next line.
// The point is in the widget's own coordinates. A move reports no button as its cause but still
// carries the held buttons, which is what marks it as a drag; for a release the caller passes
// Qt::NoButton, because nothing is held down any more.
void Send(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Binds the fixture's own list and index to the editor, so tests and dialog work on the same data:
// a test sets the current gradient by writing the index and sees the dialog's edits directly in
// the list. The destructor body unbinds before the members are destroyed, so the binding never
// outlives the list it points to.
class GradEditor : public test::ColourTest
{
public:
    GradEditor()
    {
        NBindGrads(&list, &index);
        // The scroll position is static and outlives a dialog, so a value left by an earlier test
        // would shift the rows that the pointer events aim at.
        WidgetGradList::gScrollPos = 0;
        for (int i = 0; i < 8; ++i)
            list.push_back(Named((L"g" + std::to_wstring(i)).c_str()));
    }
    ~GradEditor() override { NBindGrads(nullptr, nullptr); }

    // Replaces the dialog of an earlier call with a new one. The mode is set before the dialog is
    // shown, and the events are processed so that the layout has run; the bar and list sizes that
    // tests compute their points from are not final before that.
    DialogGradEdit& Open(int mode = 0)
    {
        dialog = std::make_unique<DialogGradEdit>(nullptr);
        dialog->SetMode(mode);
        dialog->resize(600, 560);
        dialog->show();
        QApplication::processEvents();
        return *dialog;
    }
    WidgetGradProp& Prop() { return *dialog->Prop(); }
    WidgetGradEdit& Bar() { return *dialog->Prop()->Bar(); }
    // The bar's x of a strip position.
    double BarX(double pos) { return 10 + pos * (Bar().width() - 20); }
    // Presses and releases at the same point, so an anchor at that position is picked without
    // being dragged. The position has to be that of an existing anchor in the gradient at the
    // current index.
    void ClickAnchor(double pos)
    {
        const QPointF p(BarX(pos), Bar().height() / 2.0);
        Send(&Bar(), QEvent::MouseButtonPress, p);
        Send(&Bar(), QEvent::MouseButtonRelease, p, Qt::NoButton);
    }

    std::vector<CGradMapMaker> list;
    int index = 0;
    // Declared after the list and the index, so it is destroyed before the data it edits.
    std::unique_ptr<DialogGradEdit> dialog;
};

TEST_F(GradEditor, AddAndDuplicateInsertAtTheCurrentIndexAndBecomeCurrent)
{
    // An index in the middle of the list tells insertion at the index apart from appending: the
    // new entry takes place 2 and g2 moves to 3.
    index = 2;
    Open();
    dialog->onAdd();
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list[2].GetName(), L"Gradient");
    EXPECT_EQ(list[3].GetName(), L"g2");
    ASSERT_EQ(list[2].AnchorNum(), 2);
    EXPECT_EQ(list[2].GetAnchor(0)->color.Word(), 0xFF000000u);
    EXPECT_EQ(list[2].GetAnchor(1)->color.Word(), 0xFFFFFFFFu);
    EXPECT_EQ(list[2].GetAnchor(1)->pos, 1.0);
    // A new gradient counts as changed and has no default to go back to.
    EXPECT_TRUE(Prop().defaultButton->isEnabled());
    EXPECT_FALSE(Prop().revertButton->isEnabled());
    // Makes the present state the default, which leaves nothing to set and nothing to revert, so
    // both buttons go off.
    QTest::mouseClick(Prop().defaultButton, Qt::LeftButton);
    EXPECT_FALSE(Prop().defaultButton->isEnabled());
    EXPECT_FALSE(Prop().revertButton->isEnabled());

    // The earlier insertion moved the entries up by one, so place 4 now holds g3. The copy takes
    // that place and the original moves to 5.
    index = 4;
    list[4].SetImportFileName(L"four.qvg");
    dialog->onDuplicate();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(list[4].GetName(), L"g3");
    EXPECT_EQ(list[5].GetName(), L"g3");
    // The import file name travels with the copy, not just the visible name.
    EXPECT_EQ(list[4].ImportFileName(), L"four.qvg");
    EXPECT_EQ(dialog->List()->Model().GetIndex(), 4);
}

// The cases run on one list, each starting from what the previous one left. After g0 and g2 are
// gone the list is g1, g3, g4, g5, g6, g7; removing place 3 takes out g5 and selects place 2, g4.
// Place 0 has no predecessor, so there the index stays and the next entry moves into it.
TEST_F(GradEditor, RemoveAsksAndPicksTheNeighbourButNeverTheLastEntry)
{
    Open();
    const struct
    {
        int at;
        QMessageBox::StandardButton answer;
        size_t size;
        int index;
        const wchar_t* current;
    } cases[] = {
        {0, QMessageBox::Ok, 7, 0, L"g1"},     // the next one moves up
        {1, QMessageBox::Ok, 6, 0, L"g1"},     // the previous one
        {3, QMessageBox::Ok, 5, 2, L"g4"},     // the previous one
        {2, QMessageBox::Cancel, 5, 2, L"g4"}, // nothing
    };
    for (const auto& c : cases) {
        index = c.at;
        // The answer has to be queued before the call, because the question is modal and onRemove
        // does not return until it is closed.
        modal.pressButton(c.answer);
        dialog->onRemove();
        // No answer left over means that the question was really asked.
        EXPECT_EQ(modal.pending(), 0) << c.at;
        EXPECT_EQ(list.size(), c.size) << c.at;
        EXPECT_EQ(index, c.index) << c.at;
        EXPECT_EQ(list[size_t(index)].GetName(), c.current) << c.at;
    }
    list.resize(1);
    index = 0;
    // Forgets the boxes of the cases above, so an empty record speaks for the next call alone.
    modal.clearSeen();
    dialog->onRemove(); // refused without a question
    EXPECT_TRUE(modal.seen().empty());
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(GradEditor, ImportInsertsEachFileBeforeTheCurrentIndexAndExportProposesTheFileName)
{
    const QString dir = data.root();
    // The gradients are called fileA to fileC while their files are A.qvg to C.qvg, so the checks
    // can tell a gradient's name from its file name.
    for (const char* n : {"A", "B", "C"})
        ASSERT_TRUE(CDovidFileGrad::ExportQVG((dir + "/" + n + ".qvg").toStdWString(),
                                              Named((L"file" + QString(n).toStdWString()).c_str())));
    QFile bad(dir + "/bad.qvg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a gradient");
    bad.close();
    index = 2;
    Open();
    // Answers are used up in the order in which they are queued: first the file dialog, then the
    // warning about the bad file.
    modal.answer([dir](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        fd->setDirectory(dir);
        auto* name = fd->findChild<QLineEdit*>();
        ASSERT_NE(name, nullptr);
        // Several quoted names in the name field are how a QFileDialog takes a multiple selection
        // as text.
        name->setText(QStringLiteral("\"A.qvg\" \"bad.qvg\" \"B.qvg\" \"C.qvg\""));
        // QFileDialog declares accept as protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(fd)->accept();
    });
    modal.pressButton(QMessageBox::Ok);
    dialog->importAction->trigger();
    EXPECT_EQ(modal.pending(), 0);
    // The file that holds no gradient adds nothing and is named in the warning that follows the import.
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(modal.seen().back().className, QStringLiteral("QMessageBox"));
    EXPECT_TRUE(modal.seen().back().text.startsWith(Trans_StrMain(67)));
    EXPECT_TRUE(modal.seen().back().text.endsWith(QStringLiteral("bad.qvg")));
    // Three of the four files add an entry, 8 + 3 = 11. Each goes in at place 2 and pushes the
    // earlier ones down, so they end up in reverse order: A, then B A, then C B A, with g2 behind
    // them at 5.
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[2].GetName(), L"fileC");
    EXPECT_EQ(list[3].GetName(), L"fileB");
    EXPECT_EQ(list[4].GetName(), L"fileA");
    EXPECT_EQ(list[5].GetName(), L"g2");
    EXPECT_EQ(index, 2);

    // The imported file's name without its suffix; a name with a dot up to its last dot.
    list[3].SetName(L"v1.5 soft");
    const struct
    {
        int at;
        QString proposed;
    } cases[] = {{2, "C"}, {5, "g2"}, {3, "B"}};
    list[5].SetName(L"my.grad");
    // Place 5 holds g2, which did not come from a file, so the proposal is made from its own name:
    // "my.grad" is cut at the last dot. Place 3 was renamed too, but its import file name takes
    // precedence and still gives "B".
    const QString expect5 = "my";
    for (const auto& c : cases) {
        index = c.at;
        QString seen;
        modal.answer([&seen](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            // Reads the proposed name and then rejects the dialog, so these rounds write no file.
            if (auto* name = fd->findChild<QLineEdit*>()) seen = name->text();
            static_cast<QDialog*>(fd)->reject();
        });
        dialog->exportAction->trigger();
        EXPECT_EQ(seen, c.at == 5 ? expect5 : c.proposed) << c.at;
    }
    EXPECT_EQ(list.size(), 11u);

    // A file that cannot be written (its folder is gone) is not passed over in silence.
    const QString lost = dir + "/gone/C.qvg";
    modal.clearSeen();
    modal.chooseFile(lost);
    modal.pressButton(QMessageBox::Ok);
    dialog->exportAction->trigger();
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_FALSE(QFile::exists(lost));
    // The two windows are the file dialog and the warning after it; the warning is the last one
    // seen.
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen().back().className, QStringLiteral("QMessageBox"));
    EXPECT_TRUE(modal.seen().back().text.startsWith(Trans_StrChild(3)));
}

// Add splits the span between the active anchor and the next one, so it needs a right-hand
// neighbour. Remove is refused for the two end anchors.
TEST_F(GradEditor, AnchorButtonsFollowTheActiveAnchor)
{
    list[0] = Named(L"four", {0, 0.2, 0.6, 1});
    list[0].GetAnchor(1)->color = TBpp32::FromWord(0xFF000000);
    list[0].GetAnchor(2)->color = TBpp32::FromWord(0xFFFFFFFF);
    Open();
    ClickAnchor(0.2);
    EXPECT_EQ(Bar().Model().activeAnchor, 1);
    EXPECT_TRUE(Prop().removeButton->isEnabled());
    // The active anchor is at 0.2 and the next at 0.6, so the new one lands at 0.4. Halfway
    // between black and white is 127.5 per channel, which is stored as 7F. The anchor that was
    // active stays active.
    QTest::mouseClick(Prop().addButton, Qt::LeftButton);
    ASSERT_EQ(list[0].AnchorNum(), 5);
    EXPECT_DOUBLE_EQ(list[0].GetAnchor(2)->pos, 0.4);
    EXPECT_EQ(list[0].GetAnchor(2)->color.Word(), 0xFF7F7F7Fu);
    EXPECT_EQ(Bar().Model().activeAnchor, 1);

    ClickAnchor(0);
    EXPECT_FALSE(Prop().removeButton->isEnabled());
    EXPECT_TRUE(Prop().addButton->isEnabled());
    ClickAnchor(1);
    // The added anchor makes five, so the last one has index 4.
    EXPECT_EQ(Bar().Model().activeAnchor, 4);
    EXPECT_FALSE(Prop().addButton->isEnabled());
    EXPECT_FALSE(Prop().removeButton->isEnabled());
    EXPECT_FALSE(Prop().interpCombo->isEnabled());

    // A gradient of two anchors never loses one.
    list[1] = Named(L"two");
    index = 1;
    // The gradient and the index were changed directly, past the dialog, so the panel has to be
    // told to read them again before the clicks.
    Prop().updateControl();
    for (double pos : {0.0, 1.0}) {
        ClickAnchor(pos);
        EXPECT_FALSE(Prop().removeButton->isEnabled()) << pos;
    }

    // Position and opacity captions, and one interpolation for all.
    list[2] = Named(L"caption", {0, 0.125, 1});
    list[2].GetAnchor(1)->alpha = 0.5;
    list[2].GetAnchor(1)->interp = CGradMapMaker::InterpFlat;
    index = 2;
    ClickAnchor(0.125);
    // Position 0.125 is 12.5 percent, and the caption shows 12.
    EXPECT_EQ(Prop().posLabel->text(), "Position: 12 %");
    EXPECT_EQ(Prop().opacitySlider->value(), 50);
    EXPECT_EQ(Prop().opacityLabel->text(), "50 %");
    // Copies the active anchor's interpolation, flat here, to the whole gradient.
    QTest::mouseClick(Prop().interpAllButton, Qt::LeftButton);
    for (const A& a : list[2].anchors)
        EXPECT_EQ(a.interp, CGradMapMaker::InterpFlat);
    EXPECT_TRUE(Prop().revertButton->isEnabled());
    // Goes back to the state that Named recorded, before the opacity and interpolation were edited
    // here, so the first anchor is linear again.
    QTest::mouseClick(Prop().revertButton, Qt::LeftButton);
    EXPECT_EQ(list[2].GetAnchor(0)->interp, CGradMapMaker::InterpLinear);
    EXPECT_FALSE(Prop().revertButton->isEnabled());
    EXPECT_FALSE(Prop().defaultButton->isEnabled());
}

TEST_F(GradEditor, RepeatNameAndShapeFieldsWriteTheCurrentGradient)
{
    index = 1;
    Open(1);
    // Mode 1 locks type and spread, while repeat and name stay editable.
    EXPECT_FALSE(Prop().typeCombo->isEnabled());
    EXPECT_FALSE(Prop().spreadCombo->isEnabled());
    for (int item : {0, 31}) {
        Prop().repeatCombo->setCurrentIndex(item);
        // Setting the index from code does not emit activated, which Qt reserves for a choice by
        // the user, so the signal is sent by hand.
        Q_EMIT Prop().repeatCombo->activated(item);
        // The items count from 0 and the repeats from 1: item 0 is one repeat, item 31 is 32.
        EXPECT_EQ(list[1].GetRepeat(), item + 1);
    }
    Prop().nameEdit->setFocus();
    // With the old name selected, the typed text replaces it instead of being added to it.
    Prop().nameEdit->selectAll();
    QTest::keyClicks(Prop().nameEdit, "Dusk");
    EXPECT_EQ(list[1].GetName(), L"Dusk");
    // Switching the mode of an open dialog updates the fields at once, without reopening it.
    dialog->SetMode(0);
    EXPECT_TRUE(Prop().typeCombo->isEnabled());
}

// Each way a user moves the hue and the opacity slider reaches the gradient and the caption: the keys, a
// click beside the handle and the wheel step a slider without the press-and-move of a drag.
TEST_F(GradEditor, TheHueAndOpacitySlidersTakeKeysClicksTheWheelAndDrags)
{
    Open();
    const struct
    {
        const char* name;
        QSlider* slider;
        QLabel* label;
        const char* unit;
        // Reads the gradient in the slider's own units at the time of the call. Opacity is stored
        // from 0 to 1 and is rounded to whole percent for the comparison.
        std::function<int()> model;
    } sliders[] = {
        {"hue", Prop().hueSlider, Prop().hueLabel, "", [&] { return list[0].GetHue(); }},
        {"opacity", Prop().opacitySlider, Prop().opacityLabel, " %",
         [&] { return int(std::lround(list[0].GetAnchor(0)->alpha * 100)); }},
    };
    for (const auto& s : sliders) {
        QSlider* slider = s.slider;
        // The moves follow one another on the same slider, so each starts from the value the last
        // one left.
        for (const test::TSliderMove& w : test::SliderMoves()) {
            SCOPED_TRACE(std::string(s.name) + ", " + w.way);
            const int before = slider->value();
            w.move(slider);
            const int value = slider->value();
            // Without this check a move that did nothing could still pass, because gradient and
            // caption would agree with the old value.
            ASSERT_NE(value, before) << "the slider did not move";
            EXPECT_EQ(s.model(), value);
            EXPECT_EQ(s.label->text().toStdString(), std::to_string(value) + s.unit);
        }
    }
}

TEST_F(GradEditor, DraggedAnchorsStopBeforeTheirNeighboursAndTheEndsStay)
{
    list[0] = Named(L"three", {0, 0.5, 1});
    Open();
    const double y = Bar().height() / 2.0;
    Send(&Bar(), QEvent::MouseButtonPress, {BarX(0.5), y});
    Send(&Bar(), QEvent::MouseMove, {BarX(0.7), y});
    // Remembers the position actually stored, since the pointer's pixel need not give exactly 0.7.
    const double moved = list[0].GetAnchor(1)->pos;
    EXPECT_NEAR(moved, 0.7, 0.01);
    Send(&Bar(), QEvent::MouseMove, {BarX(1.3), y}); // past the last anchor
    // A move beyond the neighbour is ignored, not limited: the anchor keeps its last valid place
    // near 0.7 and does not jump to the end at 1.
    EXPECT_EQ(list[0].GetAnchor(1)->pos, moved);
    Send(&Bar(), QEvent::MouseButtonRelease, {BarX(1.3), y}, Qt::NoButton);
    // Letting go outside the strip does not remove the anchor.
    EXPECT_EQ(list[0].AnchorNum(), 3);

    // Position 0.3 is free of other anchors, so nothing but the rule for the ends holds them in
    // place. The press still makes the end anchor active.
    for (double end : {0.0, 1.0}) {
        Send(&Bar(), QEvent::MouseButtonPress, {BarX(end), y});
        Send(&Bar(), QEvent::MouseMove, {BarX(0.3), y});
        Send(&Bar(), QEvent::MouseButtonRelease, {BarX(0.3), y}, Qt::NoButton);
        EXPECT_EQ(list[0].GetAnchor(end == 0 ? 0 : 2)->pos, end);
        EXPECT_EQ(Bar().Model().activeAnchor, end == 0 ? 0 : 2);
    }
}

TEST_F(GradEditor, ListRowsPickAndReorderByDragging)
{
    Open();
    WidgetGradList* rows = dialog->List();
    // Rows are 30 pixels high, and the drags reach row 5, so six rows must be visible without
    // scrolling.
    ASSERT_GE(rows->height(), 6 * 30);
    // Presses in the middle of a row, moves in one step and releases at the target height.
    auto drag = [&](int from, double toY) {
        Send(rows, QEvent::MouseButtonPress, {20, from * 30 + 15.0});
        Send(rows, QEvent::MouseMove, {20, toY});
        Send(rows, QEvent::MouseButtonRelease, {20, toY}, Qt::NoButton);
    };
    // Nine pixels stay below the 10 that make a third of a row, so this counts as a click: the row
    // is picked and nothing moves.
    drag(2, 2 * 30 + 15 + 9); // under a third of a row
    EXPECT_EQ(Names(list)[2], L"g2");
    EXPECT_EQ(index, 2);
    // Dropping on row 5 puts the entry before the one that was there. Once g2 is taken out, g5
    // moves up to place 4, so g2 lands at 4 and the index follows it.
    drag(2, 5 * 30 + 15);
    EXPECT_EQ(Names(list),
              (std::vector<std::wstring>{L"g0", L"g1", L"g3", L"g4", L"g2", L"g5", L"g6", L"g7"}));
    EXPECT_EQ(index, 4);
    // Upwards nothing shifts below the target, so the entry takes exactly the place it is dropped
    // on.
    drag(5, 2 * 30 + 15);
    EXPECT_EQ(list[2].GetName(), L"g5");
    EXPECT_EQ(index, 2);
}

TEST_F(GradEditor, WheelScrollsByRowsAndTheScrollPositionIsShared)
{
    for (int i = 8; i < 40; ++i)
        list.push_back(Named(L"more"));
    Open();
    QScrollBar* bar = dialog->List()->ScrollBar();
    // Leaves room for all the steps below, so the scroll bar's end cannot cut one short and hide a
    // wrong step.
    ASSERT_GT(bar->maximum(), 90);
    bar->setValue(60);
    const QPointF at(20, 20);
    // A delta of 120 is one notch of the wheel. A positive sideways notch scrolls back by one row
    // of 30 pixels, from 60 to 30.
    QWheelEvent horizontal(at, dialog->List()->mapToGlobal(at), QPoint(), QPoint(120, 0), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dialog->List(), &horizontal);
    EXPECT_EQ(bar->value(), 30);
    QWheelEvent down(at, dialog->List()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // Two notches down add 30 each, from 30 to 90.
    QApplication::sendEvent(dialog->List(), &down);
    QApplication::sendEvent(dialog->List(), &down);
    EXPECT_EQ(bar->value(), 90);
    dialog->hide();
    // A second dialog takes over the position although it never saw the wheel, so the value is
    // kept outside the single widget.
    DialogGradEdit other(nullptr);
    other.resize(600, 560);
    other.show();
    QApplication::processEvents();
    EXPECT_EQ(other.List()->ScrollBar()->value(), 90);
}

TEST_F(GradEditor, DoubleClickAcceptsTheGradientMapAndEndsTheOtherModes)
{
    const struct
    {
        int mode;
        bool accepted;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        Open(c.mode);
        // Starts from a known result, so Accepted can come only from the double click.
        dialog->setResult(QDialog::Rejected);
        // The press before the double click picks the row.
        Send(dialog->List(), QEvent::MouseButtonPress, {20, 45});
        Send(dialog->List(), QEvent::MouseButtonRelease, {20, 45}, Qt::NoButton);
        // Height 45 lies in row 1, which covers 30 to 59. All three modes close the dialog, but
        // only mode 1 reports it as accepted.
        Send(dialog->List(), QEvent::MouseButtonDblClick, {20, 45});
        EXPECT_FALSE(dialog->isVisible()) << c.mode;
        EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepted) << c.mode;
        EXPECT_EQ(index, 1) << c.mode;
    }
}

// Pins the built-in list by position. Names do not identify an entry, since "Stripe (50:50)"
// occurs at both 99 and 103, so the order itself is part of what is checked.
TEST_F(GradEditor, BuiltInGradientsInTheirOrderEachAsItsDefault)
{
    list.clear();
    DialogGradEdit::initGrads(list);
    ASSERT_EQ(list.size(), 109u);
    const struct
    {
        size_t at;
        const wchar_t* name;
    } names[] = {{0, L"Fore Color -> BG Color"},
                 {1, L"Fore Color -> BG Color 2"},
                 {3, L"BG Color -> Fore Color 2"},
                 {4, L"Blue Neon"},
                 {15, L"Warm"},
                 {18, L"Aurora 1"},
                 {44, L"Gold - Gloss 1"},
                 {58, L"Autumn Foliage"},
                 {66, L"Blue Sky 2"},
                 {93, L"Dawing Sky"},
                 {96, L"Dusk 3"},
                 {97, L"Barber Pole"},
                 {99, L"Stripe (50:50)"},
                 {103, L"Stripe (50:50)"},
                 {106, L"Stripe (10:90)"},
                 {108, L"Spectrum 2"}};
    for (const auto& n : names)
        EXPECT_EQ(list[n.at].GetName(), n.name) << n.at;
    int repeat = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_FALSE(list[i].Changed()) << i;
        EXPECT_EQ(list[i].GetType(), GradLinear) << i;
        // Counts repeating spreads only from 4 to 96. The count of seven, together with the seven
        // places checked below, means that no other entry in that range repeats.
        if (i >= 4 && i < 97 && list[i].GetSpread() == GradRepeat) ++repeat;
        // Entry 58 carries a hue of 70 and still counts as unchanged, so the hue belongs to its
        // default.
        EXPECT_EQ(list[i].GetHue(), i == 58 ? 70 : 0) << i;
    }
    EXPECT_EQ(repeat, 7);
    for (size_t gold : {47u, 48u, 49u, 50u, 54u, 55u, 57u})
        EXPECT_EQ(list[gold].GetSpread(), GradRepeat) << gold;
    EXPECT_EQ(list[9].ImportFileName(), L"Z0_Lollipop.qvg");

    const struct
    {
        size_t at;
        std::vector<std::pair<double, uint32_t>> stops;
        CGradMapMaker::Interp interp;
    } given[] = {
        {66, {{0, 0xFF49ACEB}, {0.689922, 0xFF6FE6F8}, {1, 0xFFAEF3F9}}, CGradMapMaker::InterpLinear},
        {58,
         {{0, 0xFF1F0063},
          {0.246106, 0xFF890EA8},
          {0.510903, 0xFFD66DD9},
          {0.797508, 0xFFDC8CAC},
          {1, 0xFFF5D9DA}},
         CGradMapMaker::InterpLinear},
        {47,
         {{0, 0xFFA08129},
          {0.128876, 0xFFF0C13D},
          {0.257752, 0xFFA08129},
          {0.507752, 0xFFC5A03D},
          {0.616279, 0xFFFFF6B2},
          {0.674419, 0xFFDECB5F},
          {0.724806, 0xFFA08129},
          {0.833333, 0xFFEFCD5C},
          {1, 0xFFA08129}},
         CGradMapMaker::InterpSmooth},
    };
    for (const auto& g : given) {
        ASSERT_EQ(list[g.at].AnchorNum(), int(g.stops.size())) << g.at;
        // Positions are compared with a tolerance because they are floating-point numbers; colours
        // must match exactly.
        for (size_t i = 0; i < g.stops.size(); ++i) {
            const A* a = list[g.at].GetAnchor(int(i));
            EXPECT_NEAR(a->pos, g.stops[i].first, 1e-9) << g.at << " " << i;
            EXPECT_EQ(a->color.Word(), g.stops[i].second) << g.at << " " << i;
            EXPECT_EQ(a->colorType, CGradMapMaker::ColorSpec);
            EXPECT_EQ(a->alpha, 1.0);
        }
    }
    // Interpolation belongs to the anchor: within this one gradient anchor 4 is smooth and anchor
    // 5 is flat.
    EXPECT_EQ(list[47].GetAnchor(5)->interp, CGradMapMaker::InterpFlat);
    EXPECT_EQ(list[47].GetAnchor(4)->interp, CGradMapMaker::InterpSmooth);

    // The built-ins are appended, so a gradient already in the list stays in front: 1 + 109 = 110.
    std::vector<CGradMapMaker> kept = {Named(L"mine")};
    DialogGradEdit::initGrads(kept);
    ASSERT_EQ(kept.size(), 110u);
    EXPECT_EQ(kept[0].GetName(), L"mine");
    EXPECT_EQ(kept[1].GetName(), L"Fore Color -> BG Color");

    std::vector<CGradMapMaker> none;
    // A preset that cannot be found adds nothing, not even an empty entry.
    DialogGradEdit::addPreset(L"NoSuchGradient", "x", none);
    EXPECT_TRUE(none.empty());
}

TEST_F(GradEditor, GradientMapPreviewsOnTheWorkImageAndAppliesOnce)
{
    test::CActiveCanvasOnly main;
    auto canvas = std::make_unique<WidgetCanvas>(nullptr);
    canvas->Initialize(256, 256, 350, kLayer32Bpp);
    canvas->resize(400, 400); // the preview covers what the view shows
    canvas->show();
    QApplication::processEvents();
    // Makes this canvas the active one before the dialog opens, because the dialog previews on the
    // active canvas.
    main.active = canvas.get();
    VormelCanvas* c = canvas->Canvas();
    CDovidLayer* layer = c->Engine()->ActiveLayer();
    ASSERT_NE(layer, nullptr);
    layer->Img32().Fill(TBpp32::FromWord(0xFFFFFFFF));
    layer->OnUpdate();
    // White maps to the last stop: red.
    list[0].GetAnchor(1)->color = TBpp32::FromWord(0xFFFF0000);

    // Filter mode has to begin before the dialog opens, since the preview is drawn into the work
    // image of the view's filter.
    c->BeginFilterMode(nullptr);
    Open(1);
    ASSERT_GE(c->View()->Filter()->WorkNum(), 1);
    // The work image already shows the mapped red while the layer's own pixels stay white.
    EXPECT_EQ(c->View()->Filter()->Work(0)->work32->PixelGet(100, 100).Word(), 0xFFFF0000u);
    EXPECT_EQ(layer->Img32().PixelGet(100, 100).Word(), 0xFFFFFFFFu);

    // Cancel keeps the edit in the list and leaves the layer.
    list[0].GetAnchor(1)->color = TBpp32::FromWord(0xFF0000FF);
    // The colour was changed directly in the list, so the dialog has to be asked to draw the
    // preview again.
    dialog->UpdateChild();
    EXPECT_EQ(c->View()->Filter()->Work(0)->work32->PixelGet(100, 100).Word(), 0xFF0000FFu);
    QTest::mouseClick(Prop().ButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(list[0].GetAnchor(1)->color.Word(), 0xFF0000FFu);
    EXPECT_EQ(layer->Img32().PixelGet(100, 100).Word(), 0xFFFFFFFFu);
    c->EndFilterMode();

    // The second session starts with the blue that survived the cancel, so blue is the expected
    // result here.
    c->BeginFilterMode(nullptr);
    Open(1);
    QTest::mouseClick(Prop().ButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    // OK only closes the dialog with Accepted. The caller applies the map to the layer, and does
    // so while filter mode is still on.
    dialog->Filter();
    c->EndFilterMode();
    EXPECT_EQ(c->Engine()->ActiveLayer()->Img32().PixelGet(100, 100).Word(), 0xFF0000FFu);
    // A single undo brings back white, so the map was applied as one step.
    c->OnUndo();
    EXPECT_EQ(c->Engine()->ActiveLayer()->Img32().PixelGet(100, 100).Word(), 0xFFFFFFFFu);
    // The canvas is destroyed before main, so the pointer is cleared first and never refers to a
    // dead canvas.
    main.active = nullptr;
}

} // namespace
