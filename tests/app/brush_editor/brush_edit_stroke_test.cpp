/*
 * Drives the stroke editor of the brush dialog as a user would and checks the brush record behind
 * it. A test prepares the strokes and files first, then calls Open(), which loads them into the
 * controls; control changes travel back through the editor's own handlers or through setBrushInfo.
 * A moved slider is held as pending until it is released, its pause runs out, or a tip change or
 * closing the dialog forces the write. Fields changed directly after Open() have to be loaded
 * again before the controls show them. Answers for modal dialogs are queued before the click that
 * opens them, because that click returns only once the dialog is closed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <functional>

#include "app/brush_editor/brush_pickers.h"
#include "app/brush_editor/dialog_path_edit.h"
#include "app/brush_editor/widget_brush_edit_option2.h"
#include "app/brush_editor/widget_brush_edit_pp.h"
#include "app/brush_editor/widget_brush_edit_stroke.h"
#include "app/brush_editor/widget_brush_edit_stroke_pages.h"
#include "app/brush_editor/widget_brush_edit_stroke_widgets.h"
#include "app/colour/colour_swatches.h"
#include "app/colour/grad_binding.h"
#include "app/widgets/image_widgets.h"
#include "app/widgets/small_widgets.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/app/brush_editor/brush_editor_fixture.h"
#include "tests/app/shell/bomb_files.h"
#include "tests/support/process_memory.h"

namespace vesk::test {
namespace {

using Editor = WidgetBrushEditStroke;

// The editor on a unified brush built by each test; stroke layer 0 enabled with one circle tip.
class BrushEditStroke : public BrushEditorFixture
{
protected:
    // Runs before each test body, so Open() finds a unified brush. The colour buffer is chosen
    // because several strokes can be used there; with a layer as destination the strokes after the
    // first are disabled.
    BrushEditStroke()
    {
        Brush().SetType(int(kBrushUnified));
        Brush().unified.SetDest(CBrushUnified::kDestColor);
    }
    CBrushUnified& U() { return Brush().unified; }
    CBrushUnifiedStroke& S(int i) { return U().strokes[i]; }
    WidgetBrushEditOption2* Page(DialogBrushEdit* d) { return d->option2; }
    Editor* E(DialogBrushEdit* d, int i) { return d->option2->Stroke(i); }

    // Reaches entry i with a real key press, so the combo reports the change as one made by the
    // user. It is first parked beside the target with its signals blocked: for 2 it is set to 1
    // and stepped down, for 0 it is set to 1 and stepped up. Entry 0 therefore needs a second
    // entry to start from. A failed ASSERT leaves this helper only; the test goes on.
    static void Choose(QComboBox* combo, int i)
    {
        ASSERT_LT(i, combo->count());
        {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(i > 0 ? i - 1 : 1);
        }
        QTest::keyClick(combo, i > 0 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), i);
    }
    // A slider the user sets and lets go.
    static void Slide(QSliderHD* slider, int v)
    {
        // Moving the slider alone leaves the change pending; the release signal is what makes the
        // editor write it at once. Tests of pending changes call setValue without this helper.
        slider->setValue(v);
        Q_EMIT slider->sliderReleased();
    }
    static QStringList Items(const QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    static QStringList Tabs(const QTabWidget* t)
    {
        QStringList out;
        for (int i = 0; i < t->count(); ++i)
            out << t->tabText(i);
        return out;
    }
    void Texture(const QString& name, int w, int h)
    {
        // Saving an image does not create directories, so the folder has to exist first. A file
        // made after Open() is not in the editor's lists until the texture gallery scans the
        // folder again.
        QDir().mkpath(WidgetBrushList::Folders().texture);
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(0xff000000);
        ASSERT_TRUE(image.save(WidgetBrushList::Folders().texture + name));
    }
    // Saves a 16 by 16 document with one layer per name, in the given order, and returns its path.
    // The list must not be empty, since the first name goes to the layer the document starts with
    // and is read without a check.
    QString Qvp(const QString& name, const std::vector<std::wstring>& layers)
    {
        QDir().mkpath(WidgetBrushList::Folders().bitmap);
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(16, 16, kLayer32Bpp);
        doc.LayerAt(0)->SetName(layers[0]);
        for (size_t i = 1; i < layers.size(); ++i)
            doc.AddLayer32(false, false)->SetName(layers[i]);
        CQVISaveInfo info;
        const QString path = WidgetBrushList::Folders().bitmap + name;
        // EXPECT and not ASSERT, because ASSERT needs a function returning void.
        EXPECT_TRUE(CDovidFileQVP::Save(&doc, path.toStdWString(), &info));
        return path;
    }
};

// A record no control can show whole: each value below lies between slider steps, outside the control's
// range or has no combo entry, and must come back exactly from a write-back of untouched controls. Every
// section the brush file writes only when it is in use (scatter, watercolour, texture, image tip and soft
// edge) is in use on the first stroke.
void Awkward(CBrushUnified& u)
{
    CBrushUnifiedStroke& s = u.strokes[0];
    // Slider position 115 stands for 0.49375 and 116 for 0.505, so 0.5 has no position of its own.
    s.SetInterval(0.5);
    s.mixColor = CBrushUnifiedStroke::kMixWC;
    s.drawColor = CBrushUnifiedTip::kColorTrans;
    s.sizeMul = 1.234;
    // The opacity slider moves in hundredths, which puts this value between 0.55 and 0.56.
    s.opacity = 0.555;
    s.ofsXPer = 12.5;
    s.scatter = true;
    s.scatterSpread = 1.017;
    s.scatterTimes = 400;
    s.textureEnabled = true;
    s.textureFile = L"a.png";
    s.textureEffect = 0.333;
    s.textureSizeMul = 0.05;
    s.tipDrawCount = 25;
    // No blend mode combo entry matches this number, so it has to survive without a selected entry
    // to read it from.
    s.blend = TBlendMode(9999);
    CBrushUnifiedTip* t = s.TipAlloc(0);
    t->SetType(CBrushUnifiedTip::kTypeBmp);
    t->SetFile(L"tip.png");
    t->softEdge = true;
    // Hardness is 1 + 0.03 per slider step: position 16 gives 1.48 and 17 gives 1.51, with 1.5
    // between them.
    t->softEdgeHardness = 1.5;
    t->transformX = 300;
    t->transformY = 2;
    t->drawColor = CBrushUnifiedTip::kColorGrad;
    t->rotDeg = 12.75;
    t->rotRandomPer = 33.3;
    CBrushUnifiedStroke& second = u.strokes[1];
    second.SetEnabled(true);
    // Near the low end one step is 0.001125, so position 2 is 0.01225 and position 3 is 0.013375;
    // this value falls between.
    second.SetInterval(0.0123);
    second.mixColor = CBrushUnifiedStroke::kMixBlur;
    second.TipAlloc(0)->softEdge = true;
    // The same gap at the top of the hardness range: position 99 is 3.97 and 100 is 4.
    second.Tip(0)->softEdgeHardness = 3.99;
    second.Tip(0)->drawColor = CBrushUnifiedTip::kColorTrans;
}

TEST_F(BrushEditStroke, AWriteBackOfUntouchedControlsKeepsTheRecordAndEachControlWritesItsOwnField)
{
    // Two textures, because the loop below moves each combo to another entry and requires at least
    // two. They are written before Open() so that the texture combo lists them.
    Texture(QStringLiteral("a.png"), 8, 8);
    Texture(QStringLiteral("b.png"), 8, 8);
    Awkward(U());
    // The brush as one string: a single comparison covers the strokes, the tips and whatever else
    // the element holds, so a control that disturbs a foreign field is noticed too.
    const std::string before = Element(Brush());
    DialogBrushEdit* d = Open();
    d->setBrushInfo();
    EXPECT_EQ(Element(Brush()), before);

    // Every row of the table: another position writes a different record, the loaded position the
    // loaded record again.
    Editor* e = E(d, 0);
    // The rows come from the editor's own table, so a control added there is tested here without
    // further work. The kind of a row decides the cast, which is unchecked.
    for (const Editor::TBindingInfo& row : Editor::Bindings()) {
        QWidget* w = e->BindingControl(row.id);
        ASSERT_NE(w, nullptr) << row.control;
        int restore = 0;
        if (row.kind == Editor::kCombo) {
            auto* c = static_cast<QComboBox*>(w);
            ASSERT_GE(c->count(), 2) << row.control;
            restore = c->currentIndex();
            // A combo that shows no entry has index -1, which max turns into 0, so it moves to
            // entry 1. From the last entry the remainder wraps round: index 3 of 4 goes to 0.
            c->setCurrentIndex((std::max(restore, 0) + 1) % c->count());
        } else if (row.kind == Editor::kCheck) {
            auto* c = static_cast<QCheckBox*>(w);
            restore = c->isChecked();
            c->setChecked(!restore);
        } else {
            auto* sl = static_cast<QSliderHD*>(w);
            restore = sl->value();
            // With signals blocked the slider starts no delayed write of its own; the record
            // changes through setBrushInfo alone.
            const QSignalBlocker block(sl);
            // One step up, or one step down when the slider already stands at its maximum, so the
            // position really changes.
            sl->setValue(restore < sl->maximum() ? restore + 1 : restore - 1);
        }
        d->setBrushInfo();
        EXPECT_NE(Element(Brush()), before) << row.control << " writes nothing";
        // Blocked for all three kinds, so that going back is seen by the next setBrushInfo and not
        // by the change handlers. For a combo that had no entry the restored index is -1 again.
        const QSignalBlocker block(w);
        if (row.kind == Editor::kCombo)
            static_cast<QComboBox*>(w)->setCurrentIndex(restore);
        else if (row.kind == Editor::kCheck)
            static_cast<QCheckBox*>(w)->setChecked(restore);
        else
            static_cast<QSliderHD*>(w)->setValue(restore);
        // At its loaded position a control must give back the value that was loaded, not the one
        // the position stands for: an opacity of 0.555 must not return as 0.55.
        d->setBrushInfo();
        EXPECT_EQ(Element(Brush()), before) << row.control << " back at its loaded position";
    }
}

TEST_F(BrushEditStroke, SlidersMapToTheirFieldsAndCaptions)
{
    S(0).SetInterval(0.5);
    S(0).TipAlloc(0)->softEdgeHardness = 2.5;
    DialogBrushEdit* d = Open();
    Editor* e = E(d, 0);
    WidgetBES_Basic* b = e->basic;
    // 0.5 lies at 80 + 0.4 / 0.01125, about 115.6, and the slider shows the whole position below
    // it. The caption still reads 50 %, while position 115 chosen by hand reads 49 %, as the table
    // below shows.
    EXPECT_EQ(b->sliderInterval->value(), 115);
    EXPECT_EQ(b->valueInterval->text(), QStringLiteral("50 %")) << "the caption of the value kept";
    EXPECT_EQ(e->tip->sliderTipSoftEdgeHardness->value(), 50);
    // Moves away and back with a write each time. Position 50 is exactly 1 + 50 * 0.03 = 2.5, so
    // the field has its old value again.
    Slide(e->tip->sliderTipSoftEdgeHardness, 51);
    Slide(e->tip->sliderTipSoftEdgeHardness, 50);
    EXPECT_DOUBLE_EQ(S(0).Tip(0)->softEdgeHardness, 2.5);
    // Loads another interval so that 115 is no longer the loaded position. Otherwise step 115 in
    // the table would give back the kept 0.5 in place of 0.49375.
    S(0).SetInterval(0.1);
    e->getBrushUnified(U(), 0, 0);

    const struct
    {
        int pos;
        double interval;
        // The scale has three straight pieces: 0 to 80 covers 1 % to 10 %, 80 to 160 covers 10 %
        // to 100 %, and 160 to 200 runs on to 300 %. Position 115 gives 0.1 + 35 * 0.01125 =
        // 0.49375. The caption keeps a decimal for 5.5 % but shows 49.375 % as 49 %.
        const char* caption;
    } steps[] = {{0, 0.01, "1 %"},    {40, 0.055, "5.5 %"}, {80, 0.1, "10 %"},
                 {160, 1.0, "100 %"}, {200, 3.0, "300 %"},  {115, 0.49375, "49 %"}};
    for (const auto& step : steps) {
        Slide(b->sliderInterval, step.pos);
        EXPECT_NEAR(S(0).Interval(), step.interval, 1e-12) << step.pos;
        EXPECT_EQ(b->valueInterval->text(), QString::fromUtf8(step.caption)) << step.pos;
    }
    Slide(e->tip->sliderTipSoftEdgeHardness, 16);
    EXPECT_DOUBLE_EQ(S(0).Tip(0)->softEdgeHardness, 1.48);
    EXPECT_EQ(e->tip->valueTipSoftEdgeHardness->text(), QStringLiteral("16 %"));
    Slide(e->strokePage->sliderStrokeColorOfsHue, 30);
    EXPECT_EQ(S(0).colorOfs.hue, 30);
    EXPECT_EQ(e->strokePage->valueStrokeColorOfsHue->text(), QStringLiteral("+30"));
    // Spread is stored as a factor and shown in hundredths, so 150 becomes 1.5.
    Slide(e->scatter->sliderScatterSpread, 150);
    EXPECT_DOUBLE_EQ(S(0).scatterSpread, 1.5);
}

TEST_F(BrushEditStroke, ASliderWritesOnReleaseOrAfterItsPauseOnly)
{
    DialogBrushEdit* d = Open();
    QSliderHD* opacity = E(d, 0)->strokePage->sliderOpacity;
    // The pause is measured on the test clock, which the test advances by hand. The real wait only
    // keeps the event loop running long enough for the editor to look at that clock.
    const auto tick = [] { QTest::qWait(150); };
    QTest::keyClick(opacity, Qt::Key_Left);
    EXPECT_EQ(E(d, 0)->strokePage->valueOpacity->text(), QStringLiteral("99 %"))
        << "the caption follows at once";
    // Exactly 300 ms is still inside the pause; the write comes when more than 300 ms have passed,
    // hence the single extra millisecond below.
    TestClock::Advance(300);
    tick();
    EXPECT_DOUBLE_EQ(S(0).opacity, 1.0) << "300 ms after the move";
    TestClock::Advance(1);
    tick();
    EXPECT_DOUBLE_EQ(S(0).opacity, 0.99) << "301 ms after the move";
    EXPECT_FALSE(E(d, 0)->Pending());
}

TEST_F(BrushEditStroke, CombosShowTheirFieldsAndTipsAreListedAndClamped)
{
    // Together with the circle the stroke starts with, this gives one tip of each kind, in the
    // order of the type combo: 0 circle, 1 image, 2 path, 3 nothing.
    S(0).TipAlloc(1)->SetType(CBrushUnifiedTip::kTypeBmp);
    S(0).Tip(1)->SetFile(L"tip.png");
    S(0).TipAlloc(2)->SetType(CBrushUnifiedTip::kTypePath);
    S(0).TipAlloc(3)->SetType(CBrushUnifiedTip::kTypeEmpty);
    DialogBrushEdit* d = Open();
    Editor* e = E(d, 0);
    EXPECT_EQ(Items(e->tip->comboTipList),
              (QStringList{"[1] Circle", "[2] Image File (tip.png)", "[3] SVG Path", "[4] ----- (Nothing)"}));
    EXPECT_EQ(e->tip->comboTipDrawCount->count(), 11);
    EXPECT_EQ(Items(e->strokePage->comboDrawColor).last(), QStringLiteral("Gradient"));
    EXPECT_EQ(e->tip->comboTipColor->count(), 4);

    // The last argument is the wanted tip. With four tips 7 is pulled back to 3, and -1 further
    // down becomes 0, so a stale index from a longer list cannot reach past the tips.
    e->getBrushUnified(U(), 0, 7);
    EXPECT_EQ(e->TipIndex(), 3);
    EXPECT_EQ(e->tip->comboTipType->currentIndex(), 3);
    EXPECT_EQ(e->tip->groupTip->title(), QStringLiteral("Brush Tip [4]"));
    e->getBrushUnified(U(), 0, -1);
    EXPECT_EQ(e->TipIndex(), 0);
    Choose(e->tip->comboTipList, 1);
    EXPECT_EQ(d->TipIndex(), 1);
    EXPECT_EQ(e->tip->comboTipType->currentIndex(), 1) << "the image tip is shown";

    // Choosing a tip kind writes it into the current tip only.
    Choose(e->tip->comboTipType, 2);
    EXPECT_EQ(S(0).Tip(1)->Type(), CBrushUnifiedTip::kTypePath);
    EXPECT_EQ(S(0).Tip(0)->Type(), CBrushUnifiedTip::kTypeCircle);

    // The destination combo lists layer, colour buffer, opacity buffer: the field's order reversed.
    QComboBox* dest = Page(d)->comboDest;
    const CBrushUnified::TDest byEntry[] = {CBrushUnified::kDestLayer, CBrushUnified::kDestColor,
                                            CBrushUnified::kDestMono};
    // The brush starts on entry 1, so the order 2, 1, 0 makes each choice a change. Loading the
    // page again afterwards tests the mapping from field to entry as well as the one from entry to
    // field.
    for (int i : {2, 1, 0}) {
        Choose(dest, i);
        EXPECT_EQ(U().Dest(), byEntry[i]) << i;
        Page(d)->init(Brush());
        EXPECT_EQ(dest->currentIndex(), i);
    }
}

TEST_F(BrushEditStroke, ASliderChangeStillPendingGoesToItsTipBeforeAnotherTipIsShown)
{
    S(0).TipAdd();
    DialogBrushEdit* d = Open();
    Editor* e = E(d, 0);
    // No release follows, so the value exists only in the slider when the other tip is chosen.
    e->tip->sliderTipOpacity->setValue(40);
    ASSERT_TRUE(e->Pending());
    Choose(e->tip->comboTipList, 1);
    // The pending 40 has to be written before the current tip changes. Written afterwards it would
    // land in the second tip, whose own 100 must also replace the 40 on the slider.
    EXPECT_EQ(S(0).Tip(0)->opacity, 40);
    EXPECT_EQ(S(0).Tip(1)->opacity, 100);
    EXPECT_EQ(e->tip->sliderTipOpacity->value(), 100);
}

TEST_F(BrushEditStroke, ASliderChangeStillPendingIsWrittenWhenTheEditorCloses)
{
    DialogBrushEdit* d = Open();
    // Set without a release, so OK has to write the pending value before the dialog goes.
    E(d, 0)->strokePage->sliderOpacity->setValue(30);
    QTest::mouseClick(d->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_DOUBLE_EQ(S(0).opacity, 0.3);

    // Cancel takes it back out with everything else.
    d = Open();
    E(d, 0)->strokePage->sliderOpacity->setValue(70);
    QTest::mouseClick(d->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    // The value the second session began with, stored by the earlier OK.
    EXPECT_DOUBLE_EQ(S(0).opacity, 0.3);
}

TEST_F(BrushEditStroke, TheColourSwatchesStoreIntoTheCurrentStrokeAndTip)
{
    S(0).TipAdd();
    DialogBrushEdit* d = Open();
    const TBpp32 red = TBpp32::FromWord(0xFFFF0000), blue = TBpp32::FromWord(0xFF0000FF);
    // The colour functions below take no stroke or tip, so they must find the current ones through
    // the open editor. Choosing the second tip first shows that the tip colour does not simply go
    // to the first.
    Choose(E(d, 0)->tip->comboTipList, 1);
    OnTipColorSpec(red, 0);
    OnStrokeColorSpec(blue, 0);
    EXPECT_EQ(S(0).Tip(1)->colorSpec.Word(), red.Word());
    EXPECT_NE(S(0).Tip(0)->colorSpec.Word(), red.Word());
    EXPECT_EQ(S(0).specColor.Word(), blue.Word());
    EXPECT_NE(S(1).specColor.Word(), blue.Word());
}

TEST_F(BrushEditStroke, TheAngleFieldTakesWholeNumbersWithinTheSliderRange)
{
    // The angle field is disabled for a circle, so the tip is made an image before the editor
    // opens.
    S(0).TipAlloc(0)->SetType(CBrushUnifiedTip::kTypeBmp);
    DialogBrushEdit* d = Open();
    WidgetBES_Tip* tip = E(d, 0)->tip;
    const std::string before = Element(Brush());
    tip->editTipRotDeg->clear();
    // Letters neither move the slider nor change the record. The field is cleared before each
    // attempt because typed keys are added to the text already there.
    QTest::keyClicks(tip->editTipRotDeg, QStringLiteral("abc"));
    EXPECT_EQ(tip->sliderTipRotDeg->value(), 0);
    EXPECT_EQ(Element(Brush()), before);
    tip->editTipRotDeg->clear();
    // 200 is beyond the slider's 180, and the field takes the limit. The value is stored while
    // typing, with no slider release.
    QTest::keyClicks(tip->editTipRotDeg, QStringLiteral("200"));
    EXPECT_EQ(tip->sliderTipRotDeg->value(), 180);
    EXPECT_DOUBLE_EQ(S(0).Tip(0)->rotDeg, 180);
}

TEST_F(BrushEditStroke, TheWheelLeavesTheWheelProofCombosAlone)
{
    DialogBrushEdit* d = Open();
    Editor* e = E(d, 0);
    const auto wheel = [](QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        // One notch of the wheel towards the user, at the middle of the widget, which would step
        // an ordinary combo to its next entry.
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    };
    const std::string before = Element(Brush());
    for (QComboBox* c : {e->basic->comboDraw, e->basic->comboMerge, e->basic->comboAA,
                         e->strokePage->comboMix, e->strokePage->comboDrawColor, e->tip->comboTipType,
                         e->tip->comboTipColor, e->tip->comboTipRotType}) {
        const int at = c->currentIndex();
        wheel(c);
        EXPECT_EQ(c->currentIndex(), at) << c->itemText(0).toStdString();
    }
    EXPECT_EQ(Element(Brush()), before);
    // The counterpart to the loop above: this combo does move, which shows that the made-up wheel
    // event works and that the others stayed put by their own doing.
    QComboBox* space = e->strokePage->comboStrokeColorOfsCS;
    const int at = space->currentIndex();
    wheel(space);
    EXPECT_NE(space->currentIndex(), at) << "an ordinary combo follows the wheel";
}

TEST_F(BrushEditStroke, TheEnablingRulesFollowTheBrush)
{
    using TSetup = void (*)(CBrushUnified&);
    const struct
    {
        // A row names the rule, changes a fresh brush, and tells which control of which stroke to
        // look at and whether it should be enabled.
        const char* what;
        TSetup setup;
        int stroke;
        // The lambdas spell out QWidget* as their result since one returning a combo or slider
        // pointer would not convert to this function type.
        QWidget* (*control)(Editor*);
        bool enabled;
    } cases[] = {
        {"first stroke merge", [](CBrushUnified& u) { u.strokes[1].SetEnabled(true); }, 0,
         [](Editor* e) -> QWidget* { return e->basic->comboMerge; }, false},
        {"first stroke blend", [](CBrushUnified& u) { u.strokes[1].SetEnabled(true); }, 0,
         [](Editor* e) -> QWidget* { return e->basic->comboBlend; }, false},
        {"first stroke offset", [](CBrushUnified& u) { u.strokes[1].SetEnabled(true); }, 0,
         [](Editor* e) -> QWidget* { return e->strokePage->sliderOfsX; }, false},
        {"second stroke merge", [](CBrushUnified& u) { u.strokes[1].SetEnabled(true); }, 1,
         [](Editor* e) -> QWidget* { return e->basic->comboMerge; }, true},
        {"second stroke blend under masking",
         [](CBrushUnified& u) {
             // The stroke has to be enabled as well, so that masking is what disables the blend
             // mode and not a stroke that is out of use.
             u.strokes[1].SetEnabled(true);
             u.strokes[1].merge = CBrushUnifiedStroke::kMergeMask;
         },
         1, [](Editor* e) -> QWidget* { return e->basic->comboBlend; }, false},
        {"second stroke offset", [](CBrushUnified& u) { u.strokes[1].SetEnabled(true); }, 1,
         [](Editor* e) -> QWidget* { return e->strokePage->sliderOfsY; }, true},
        {"interval while scattering", [](CBrushUnified& u) { u.strokes[0].scatter = true; }, 0,
         [](Editor* e) -> QWidget* { return e->basic->sliderInterval; }, false},
        {"scatter of a roller",
         [](CBrushUnified& u) { u.strokes[0].draw = CBrushUnifiedStroke::kDrawRoller; }, 0,
         [](Editor* e) -> QWidget* { return e->scatter->checkScatterEnabled; }, false},
        {"scatter values while off", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->scatter->sliderScatterSize; }, false},
        {"auto opacity while more opaque", [](CBrushUnified& u) { u.strokes[0].prioritizeAA = true; }, 0,
         [](Editor* e) -> QWidget* { return e->strokePage->checkOpacityAdjust; }, false},
        {"colour mixing off a layer", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->strokePage->comboMix; }, false},
        {"moisture while more opaque",
         [](CBrushUnified& u) {
             // Mixing is disabled for the buffers, so the rows about it switch to a layer first.
             // Otherwise the control would be disabled for that reason and the row would prove
             // nothing about its own rule.
             u.SetDest(CBrushUnified::kDestLayer);
             u.strokes[0].mixColor = CBrushUnifiedStroke::kMixWC;
             u.strokes[0].prioritizeAA = true;
         },
         0, [](Editor* e) -> QWidget* { return e->strokePage->sliderWcWater; }, false},
        {"mixing strength on a layer",
         [](CBrushUnified& u) {
             u.SetDest(CBrushUnified::kDestLayer);
             u.strokes[0].mixColor = CBrushUnifiedStroke::kMixWC;
         },
         0, [](Editor* e) -> QWidget* { return e->strokePage->sliderWcMix; }, true},
        {"draw colour while smudging",
         [](CBrushUnified& u) {
             u.SetDest(CBrushUnified::kDestLayer);
             u.strokes[0].mixColor = CBrushUnifiedStroke::kMixSmudge;
         },
         0, [](Editor* e) -> QWidget* { return e->strokePage->comboDrawColor; }, false},
        {"hue offset into the opacity buffer", [](CBrushUnified& u) { u.SetDest(CBrushUnified::kDestMono); },
         0, [](Editor* e) -> QWidget* { return e->strokePage->sliderStrokeColorOfsHue; }, false},
        {"opacity jitter into the opacity buffer",
         [](CBrushUnified& u) { u.SetDest(CBrushUnified::kDestMono); }, 0,
         [](Editor* e) -> QWidget* { return e->strokePage->sliderStrokeColorJitterAlpha; }, true},
        {"gradient source without a gradient", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->strokePage->inputGrad; }, false},
        {"remove the only tip", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->tip->buttonTipRemove; }, false},
        {"tip order of one tip", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->tip->comboTipSelectIndex; }, false},
        {"tip order of two tips", [](CBrushUnified& u) { u.strokes[0].TipAdd(); }, 0,
         [](Editor* e) -> QWidget* { return e->tip->comboTipSelectOrder; }, true},
        {"tip index source",
         [](CBrushUnified& u) { u.strokes[0].tipIndex = CBrushUnifiedStroke::kIndexInput; }, 0,
         [](Editor* e) -> QWidget* { return e->tip->inputTipIndex; }, true},
        {"weight unless random", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->tip->sliderTipWeight; }, false},
        {"weight when random",
         [](CBrushUnified& u) { u.strokes[0].tipIndex = CBrushUnifiedStroke::kIndexRandom; }, 0,
         [](Editor* e) -> QWidget* { return e->tip->sliderTipWeight; }, true},
        {"rotation of a circle", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->tip->editTipRotDeg; }, false},
        {"rotation of an image",
         [](CBrushUnified& u) { u.strokes[0].Tip(0)->SetType(CBrushUnifiedTip::kTypeBmp); }, 0,
         [](Editor* e) -> QWidget* { return e->tip->comboTipRotType; }, true},
        {"image choice of a circle", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->tip->comboTipMaterial; }, false},
        {"path of a path tip",
         [](CBrushUnified& u) { u.strokes[0].Tip(0)->SetType(CBrushUnifiedTip::kTypePath); }, 0,
         [](Editor* e) -> QWidget* { return e->tip->buttonPath; }, true},
        {"magnification of no tip",
         [](CBrushUnified& u) { u.strokes[0].Tip(0)->SetType(CBrushUnifiedTip::kTypeEmpty); }, 0,
         [](Editor* e) -> QWidget* { return e->tip->sliderTipMul; }, false},
        {"soft edge of no tip",
         [](CBrushUnified& u) { u.strokes[0].Tip(0)->SetType(CBrushUnifiedTip::kTypeEmpty); }, 0,
         [](Editor* e) -> QWidget* { return e->tip->checkTipSoftEdge; }, false},
        {"tip colour inherited", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->tip->comboTipColor; }, false},
        {"tip colour of its own", [](CBrushUnified& u) { u.strokes[0].Tip(0)->drawColorStroke = false; }, 0,
         [](Editor* e) -> QWidget* { return e->tip->comboTipColor; }, true},
        {"AA softness of soft circles", [](CBrushUnified& u) { u.strokes[0].Tip(0)->softEdge = true; }, 0,
         [](Editor* e) -> QWidget* { return e->basic->sliderAASoftness; }, false},
        {"texture image while off", [](CBrushUnified& u) { u.strokes[0].textureEnabled = false; }, 0,
         [](Editor* e) -> QWidget* { return e->texturePage->texture->comboTextureFile; }, false},
        {"texture gallery while off", [](CBrushUnified& u) { u.strokes[0].textureEnabled = false; }, 0,
         [](Editor* e) -> QWidget* { return e->texturePage->texture->buttonTextureGallery; }, true},
        {"texture switch while off", [](CBrushUnified& u) { u.strokes[0].textureEnabled = false; }, 0,
         [](Editor* e) -> QWidget* { return e->texturePage->texture->checkTextureEnabled; }, true},
        {"texture source on the stroke",
         [](CBrushUnified& u) { u.strokes[0].textureTarget = CBrushUnifiedStroke::kTextureTargetStroke; }, 0,
         [](Editor* e) -> QWidget* { return e->texturePage->texture->inputTextureEffect; }, false},
        {"texture source on the tip", [](CBrushUnified&) {}, 0,
         [](Editor* e) -> QWidget* { return e->texturePage->texture->inputTextureEffect; }, true},
    };
    for (const auto& c : cases) {
        // A new record for each row, so no setting from an earlier one lingers. This also drops
        // the destination the fixture chose, which is why it is set again.
        Brush().unified = CBrushUnified();
        U().SetDest(CBrushUnified::kDestColor);
        // Runs before Open(), so the rules are worked out while the brush is loaded, not in
        // response to a control.
        c.setup(U());
        DialogBrushEdit* d = Open();
        QWidget* w = c.control(E(d, c.stroke));
        // isEnabledTo looks at the control and its parents below the editor. The state of the
        // editor itself and of the dialog around it does not enter the result.
        EXPECT_EQ(w->isEnabledTo(E(d, c.stroke)), c.enabled) << c.what;
        d->hide();
    }
}

TEST_F(BrushEditStroke, StrokePageGroupsShowForTheirMixingAndColour)
{
    const struct
    {
        // Into the colour buffer a note stands in place of the mixing group. Watercolour on a
        // layer with a gradient shows the three groups and no note. Smudging shows none of the
        // four.
        CBrushUnified::TDest dest;
        CBrushUnifiedStroke::TMixColor mix;
        CBrushUnifiedTip::TDrawColor colour;
        bool jitter, gradient, mixing, note;
    } cases[] = {
        {CBrushUnified::kDestColor, CBrushUnifiedStroke::kMixNone, CBrushUnifiedTip::kColorFore, true, false,
         false, true},
        {CBrushUnified::kDestLayer, CBrushUnifiedStroke::kMixWC, CBrushUnifiedTip::kColorGrad, true, true,
         true, false},
        {CBrushUnified::kDestLayer, CBrushUnifiedStroke::kMixSmudge, CBrushUnifiedTip::kColorFore, false,
         false, false, false},
    };
    for (const auto& c : cases) {
        U().SetDest(c.dest);
        S(0).mixColor = c.mix;
        S(0).drawColor = c.colour;
        DialogBrushEdit* d = Open();
        WidgetBES_Stroke* p = E(d, 0)->strokePage;
        // isHidden tells whether the group itself was hidden. isVisible would also be false for a
        // shown group whenever its page is not the current tab.
        EXPECT_EQ(!p->groupStrokeColorJitter->isHidden(), c.jitter) << int(c.mix);
        EXPECT_EQ(!p->groupGrad->isHidden(), c.gradient) << int(c.mix);
        EXPECT_EQ(!p->groupMix->isHidden(), c.mixing) << int(c.mix);
        EXPECT_EQ(!p->labelMixNote->isHidden(), c.note) << int(c.mix);
        d->hide();
    }
}

TEST_F(BrushEditStroke, TabsFollowTheEnabledStrokesAndDuplicateAndSwapFillTheirNeighbour)
{
    // With strokes 1 and 3 enabled, tab 1 stands for stroke index 2. Tab numbers and stroke
    // numbers must not be mixed up here, and the checks below cover both.
    S(2).SetEnabled(true);
    DialogBrushEdit* d = Open();
    WidgetBrushEditOption2* page = Page(d);
    EXPECT_EQ(Tabs(page->tabs), (QStringList{"Stroke 1", "Stroke 3 (Triple)"}));
    EXPECT_EQ(page->checkStroke[2]->text(), QStringLiteral("Stroke 3"));
    page->tabs->setCurrentIndex(1);
    EXPECT_EQ(page->StrokeIndex(), 2);
    EXPECT_EQ(page->Stroke(), page->Stroke(2));
    EXPECT_EQ(d->StrokeIndex(), 2);
    // The third stroke has no neighbour after it, so there is nothing to copy into or exchange
    // with.
    EXPECT_FALSE(page->buttonDup->isEnabled());
    EXPECT_FALSE(page->buttonSwap->isEnabled());

    // Unchecking the third stroke leaves the first tab current.
    QTest::mouseClick(page->checkStroke[2], Qt::LeftButton);
    EXPECT_FALSE(S(2).Enabled());
    EXPECT_EQ(Tabs(page->tabs), (QStringList{"Stroke 1"}));
    EXPECT_EQ(page->StrokeIndex(), 0);
    // The second stroke is free now, which duplicating needs. Swapping needs it enabled, so that
    // stays off.
    EXPECT_TRUE(page->buttonDup->isEnabled());
    EXPECT_FALSE(page->buttonSwap->isEnabled());

    S(0).SetInterval(0.25);
    // A second tip of another kind, so that the copy is seen to carry the whole tip list and not
    // just plain fields such as the interval.
    S(0).TipAdd()->SetType(CBrushUnifiedTip::kTypePath);
    QTest::mouseClick(page->buttonDup, Qt::LeftButton);
    EXPECT_TRUE(S(1).Enabled());
    EXPECT_DOUBLE_EQ(S(1).Interval(), 0.25);
    EXPECT_EQ(S(1).TipNum(), 2);
    EXPECT_EQ(page->tabs->tabText(page->tabs->currentIndex()), QStringLiteral("Stroke 2 (Dual)"));
    EXPECT_TRUE(page->buttonDup->isEnabled()) << "the third stroke is still free";
    // Seen from the first stroke the neighbour is taken, so duplicating is off and swapping
    // becomes possible.
    page->activateTab(0);
    EXPECT_FALSE(page->buttonDup->isEnabled());
    EXPECT_TRUE(page->buttonSwap->isEnabled());

    // Swap from the first tab exchanges the first two strokes.
    S(1).SetInterval(2.0);
    // The interval was changed past the page, so the page is loaded again before the swap; the
    // first tab is then made current because the swap works on the current stroke and the next.
    page->init(Brush());
    page->activateTab(0);
    QTest::mouseClick(page->buttonSwap, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(S(0).Interval(), 2.0);
    EXPECT_DOUBLE_EQ(S(1).Interval(), 0.25);
    // The selection follows the stroke that was moved, from index 0 to 1.
    EXPECT_EQ(page->StrokeIndex(), 1);
}

TEST_F(BrushEditStroke, TheDestinationRulesTheStrokesAndTheEraserItsOwnControls)
{
    S(1).SetEnabled(true);
    S(0).mixColor = CBrushUnifiedStroke::kMixWC;
    U().SetDest(CBrushUnified::kDestLayer);
    // A texture target that applies to the whole stroke; it does not outlast the switch to a layer
    // at the end of the destination checks.
    S(1).textureTarget = CBrushUnifiedStroke::kTextureTargetStroke;
    DialogBrushEdit* d = Open();
    WidgetBrushEditOption2* page = Page(d);
    page->activateTab(1);

    // A buffer stores the first stroke's mixing as disabled.
    Choose(page->comboDest, 1);
    EXPECT_EQ(U().Dest(), CBrushUnified::kDestColor);
    EXPECT_EQ(S(0).MixColor(), CBrushUnifiedStroke::kMixNone);
    EXPECT_TRUE(page->checkStroke[1]->isEnabled());

    // The second tab is made current first, so the return to stroke 0 checked below is a real
    // move.
    page->activateTab(1);
    Choose(page->comboDest, 0);
    EXPECT_FALSE(page->checkStroke[1]->isEnabled());
    EXPECT_FALSE(page->checkStroke[2]->isEnabled());
    EXPECT_FALSE(page->Stroke(1)->isEnabled());
    EXPECT_TRUE(S(1).Enabled()) << "the stroke keeps its flag and its tab";
    EXPECT_EQ(page->tabs->count(), 2);
    EXPECT_EQ(page->StrokeIndex(), 0);
    EXPECT_EQ(S(1).textureTarget, CBrushUnifiedStroke::kTextureTargetTip);

    // The eraser disables destination and order; the through type is stored only while erasing through.
    EXPECT_FALSE(page->checkEraseThrough->isEnabled());
    QTest::mouseClick(page->checkEraser, Qt::LeftButton);
    EXPECT_TRUE(U().Eraser());
    EXPECT_FALSE(page->comboDest->isEnabled());
    EXPECT_FALSE(page->comboOrder->isEnabled());
    EXPECT_FALSE(page->comboThrough->isEnabled());
    {
        // Sets the entry without telling the page. The following setBrushInfo therefore reads a
        // combo on entry 2 while erasing through is unchecked, and must store kEraseThroughAll in
        // spite of it.
        const QSignalBlocker block(page->comboThrough);
        page->comboThrough->setCurrentIndex(2);
    }
    d->setBrushInfo();
    EXPECT_EQ(U().EraseThroughType(), CBrushUnified::kEraseThroughAll);
    QTest::mouseClick(page->checkEraseThrough, Qt::LeftButton);
    EXPECT_TRUE(page->comboThrough->isEnabled());
    // The same entry counts now that the box is checked; the combo was not touched in between.
    EXPECT_EQ(U().EraseThroughType(), CBrushUnified::kEraseThroughSelected);
}

TEST_F(BrushEditStroke, ALayeredTipListsTheLayersOfItsDocument)
{
    Qvp(QStringLiteral("three.QVP"), {L"ink", L"wash", L"grain"});
    // Layer names are cached, so the cache is emptied to make the test read the document it has
    // just written.
    WidgetBES_Tip::ClearLayerNameCache();
    const struct
    {
        // The extension alone, in either case, enables the layer combo: a missing document leaves
        // it enabled with no entries, a PNG disables it. The last row has a folder in front of the
        // name and still finds the document in the image folder.
        const wchar_t* file;
        bool enabled;
        QStringList names;
    } cases[] = {
        {L"three.QVP", true, {"ink", "wash", "grain"}},
        {L"missing.qvp", true, {}},
        {L"tip.png", false, {}},
        {L"../three.QVP", true, {"ink", "wash", "grain"}},
    };
    S(0).TipAlloc(0)->SetType(CBrushUnifiedTip::kTypeBmp);
    S(0).Tip(0)->layerIndex = 1;
    DialogBrushEdit* d = Open();
    WidgetBES_Tip* tip = E(d, 0)->tip;
    for (const auto& c : cases) {
        S(0).Tip(0)->SetFile(c.file);
        // Fills the combo straight from the tip, so the dialog need not be opened again for each
        // file.
        tip->updateTipMaterialLayerIndex(*S(0).Tip(0));
        EXPECT_EQ(tip->comboTipMaterialLayer->isEnabled(), c.enabled)
            << QString::fromWCharArray(c.file).toStdString();
        EXPECT_EQ(Items(tip->comboTipMaterialLayer), c.names);
        // An empty list has no entry that could be current. Where there are names, layer index 1
        // selects the second.
        if (!c.names.isEmpty()) {
            EXPECT_EQ(tip->comboTipMaterialLayer->currentIndex(), 1);
        }
    }
}

TEST_F(BrushEditStroke, TheTipStripFitsItsTipsAndSelectsOnPress)
{
    S(0).TipAdd();
    S(0).TipAdd()->SetType(CBrushUnifiedTip::kTypeEmpty);
    DialogBrushEdit* d = Open();
    Editor* e = E(d, 0);
    // Tab 2 holds the tip page with the strip.
    e->tabs->setCurrentIndex(2);
    WidgetBrushTipList* strip = e->tip->tipList;
    strip->resize(100, strip->height());
    e->repaintTipList();
    const int c = WidgetBrushTipList::CellSize();
    ASSERT_EQ(c, 40) << "at magnification 1";
    QScrollBar* bar = strip->ScrollBar();
    // Three tips of 40 pixels are 120 wide, 20 more than the strip, and that is how far it can
    // scroll. A page is the strip's width and a single step is one cell.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 20);
    EXPECT_EQ(bar->pageStep(), 100);
    EXPECT_EQ(bar->singleStep(), 40);

    // x = 50 lies in the second cell, which covers 40 to 79. The tip is checked before the
    // release, since it is the press that selects.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_EQ(d->TipIndex(), 1);
    EXPECT_EQ(e->tip->comboTipList->currentIndex(), 1);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_EQ(strip->DragFrom(), -1);
    // x = 99 is the last column of the strip and falls into the third cell, which is cut off at
    // the edge.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(99, 10));
    EXPECT_EQ(d->TipIndex(), 2);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(99, 10));
}

TEST_F(BrushEditStroke, TexturePreviewsFitOneBoxWhateverCameBefore)
{
    Texture(QStringLiteral("t.png"), 8, 8);
    S(0).textureFile = L"t.png";
    S(0).textureEnabled = true;
    DialogBrushEdit* d = Open();
    WidgetTexture* t = E(d, 0)->texturePage->texture;
    ASSERT_EQ(WidgetTexture::PreviewBox(), 196);
    // A test texture with its left half at 255 and its right half at 0, so that the two sides of
    // the preview tell which value is drawn dark.
    const auto texture = [](int w, int h) {
        CImage8 image;
        image.Resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.PixelSetNC(x, y, TBpp8(x < w / 2 ? 255 : 0));
        return image;
    };
    const CImage8 wide = texture(200, 100), tall = texture(50, 100);
    const struct
    {
        const CImage8* image;
        // The longer side becomes 196 and the other keeps the proportion: 200 by 100 gives 196 by
        // 98, and 50 by 100 is enlarged to 98 by 196. The wide texture comes twice so that a size
        // left over from the tall one would show.
        int w, h;
    } steps[] = {{&wide, 196, 98}, {&tall, 98, 196}, {&wide, 196, 98}};
    for (const auto& step : steps) {
        t->updateTextureWidget(0, step.image, &t->imageSource, t->viewSource);
        EXPECT_EQ(t->imageSource.Width(), step.w);
        EXPECT_EQ(t->imageSource.Height(), step.h);
        EXPECT_EQ(t->viewSource->width(), step.w);
        EXPECT_EQ(t->imageSource.PixelGet(2, 2).Word(), 0xFF000000u) << "dense is dark";
        EXPECT_EQ(t->imageSource.PixelGet(step.w - 2, 2).Word(), 0xFFFFFFFFu) << "clear is white";
    }
    S(0).textureEnabled = false;
    t->updateTextureWidget(0, &wide, &t->imageSource, t->viewSource);
    EXPECT_EQ(t->imageSource.Width(), 196);
    EXPECT_EQ(t->imageSource.PixelGet(2, 2).Word(), 0xFF808080u) << "a texture that is off shows grey";
}

TEST_F(BrushEditStroke, ChoosingAStrokeGradientCopiesItAndLeavesTheListEntry)
{
    S(0).drawColor = CBrushUnifiedTip::kColorGrad;
    DialogBrushEdit* d = Open();
    WidgetGradStroke* bar = E(d, 0)->strokePage->gradStroke;
    // The bar points at the brush's stroke itself, so a change to S(0) shows at the next Draw
    // without loading the editor again.
    EXPECT_EQ(bar->stroke, &S(0));
    CImage32 shown;
    ASSERT_TRUE(shown.Resize(60, 20));
    // Counts the pixels that differ from the plain grey; zero means that nothing but the
    // background was drawn.
    const auto notGrey = [&] {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                n += shown.PixelGet(x, y).Word() != 0xFF808080u;
        return n;
    };
    bar->Draw(shown);
    EXPECT_GT(notGrey(), 0) << "the gradient with its gear";
    S(0).drawColor = CBrushUnifiedTip::kColorFore;
    bar->Draw(shown);
    EXPECT_EQ(notGrey(), 0) << "no gradient, no gear: plain grey";
    S(0).drawColor = CBrushUnifiedTip::kColorGrad;
    // The gradient list is shared and may be empty, in which case there would be no current
    // gradient to choose.
    if (NGrads().empty()) NGrads().emplace_back();
    NSetGradsIndex(0);
    CGradMapMaker* entry = NCurrentGrad();
    ASSERT_NE(entry, nullptr);
    // Two settings the stroke's copy must not take over: below it has the spread GradPad and no
    // import file name, while the name is copied.
    entry->SetSpread(GradRepeat);
    entry->SetImportFileName(L"imported.grd");
    modal.accept();
    E(d, 0)->tabs->setCurrentIndex(1);
    {
        const QPointF p(4, 4);
        QMouseEvent press(QEvent::MouseButtonPress, p, bar->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Only a press is sent, and that is enough to open the dialog. Nothing pending afterwards
        // proves that the queued answer was used.
        QApplication::sendEvent(bar, &press);
    }
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(entry->GetSpread(), GradRepeat) << "the list entry stays as it was";
    EXPECT_EQ(entry->ImportFileName(), L"imported.grd");
    EXPECT_EQ(S(0).grad.GetSpread(), GradPad);
    EXPECT_TRUE(S(0).grad.ImportFileName().empty());
    EXPECT_EQ(S(0).grad.GetName(), entry->GetName());
    EXPECT_FALSE(S(0).gradMap32.entries.empty()) << "the write-back builds the stroke's tables";
}

// Stroke-layer editor actions on three tips told apart by their opacity: A 10, B 20, C 30.
class BrushEditStrokeActions : public BrushEditStroke
{
protected:
    BrushEditStrokeActions()
    {
        for (int i = 0; i < 3; ++i)
            S(0).TipAlloc(i)->opacity = 10 * (i + 1);
    }
    // The tips of stroke 0 by opacity, as "10 20 30".
    std::string Order()
    {
        std::string out;
        // A tip on a later layer of its image gets the layer added, so "20/2" is opacity 20 on
        // layer index 2; index 0 adds nothing.
        for (const CBrushUnifiedTip& t : S(0).tips)
            out += (out.empty() ? "" : " ") + std::to_string(t.opacity) +
                   (t.layerIndex ? "/" + std::to_string(t.layerIndex) : "");
        return out;
    }
    // The editor with its tip page shown and tip i current.
    Editor* Tips(DialogBrushEdit* d, int i)
    {
        Editor* e = E(d, 0);
        // The tip page has to be the current tab, or the mouse clicks would go to widgets that are
        // not shown.
        e->tabs->setCurrentIndex(2);
        e->SetActiveTipIndex(i);
        return e;
    }
};

TEST_F(BrushEditStrokeActions, AddDuplicateAndRemoveWorkAroundTheCurrentTip)
{
    DialogBrushEdit* d = Open();
    Editor* e = Tips(d, 0);
    QTest::mouseClick(e->tip->buttonTipAdd, Qt::LeftButton);
    // The new tip goes in behind the current one, with its own opacity of 100, and becomes
    // current.
    EXPECT_EQ(Order(), "10 100 20 30");
    EXPECT_EQ(d->TipIndex(), 1);
    EXPECT_EQ(e->tip->comboTipList->currentText(), QStringLiteral("[2] Circle"));
    EXPECT_EQ(S(0).Tip(1)->weight, 10);
    EXPECT_EQ(S(0).Tip(1)->colorSpec.Word(), UIColorHighlight().Word());
    EXPECT_EQ(e->tip->sliderTipOpacity->value(), 100) << "the new tip is shown";

    const struct
    {
        const char* action;
        int tips, current;
        const char* order;
        // The tip expected to be current afterwards: a duplicate selects the copy behind the
        // original (1 gives 2), and a removal selects the tip before the removed one (3 gives 2),
        // staying at 0 for the first.
        int shown;
    } cases[] = {
        {"duplicate", 3, 1, "10 20 20 30", 2}, {"remove", 3, 0, "20 30", 0},    {"remove", 3, 1, "10 30", 0},
        {"remove", 3, 2, "10 20", 1},          {"remove", 4, 3, "10 20 30", 2},
    };
    for (const auto& c : cases) {
        // Fresh tips for each row, so neither their number nor their settings come from the row
        // before. Tips() then makes the editor load them, since this change goes past it.
        S(0).tips.assign(size_t(c.tips), CBrushUnifiedTip());
        for (int i = 0; i < c.tips; ++i)
            S(0).tips[size_t(i)].opacity = 10 * (i + 1);
        e = Tips(d, c.current);
        QPushButton* b =
            std::string(c.action) == "duplicate" ? e->tip->buttonTipDuplicate : e->tip->buttonTipRemove;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(Order(), c.order) << c.action << " " << c.current;
        EXPECT_EQ(d->TipIndex(), c.shown) << c.action << " " << c.current;
        EXPECT_EQ(e->tip->comboTipList->count(), S(0).TipNum());
        EXPECT_EQ(e->tip->sliderTipOpacity->value(), S(0).Tip(c.shown)->opacity);
    }
    // The last tip stays.
    S(0).tips.resize(1);
    e = Tips(d, 0);
    EXPECT_FALSE(e->tip->buttonTipRemove->isEnabled());
    // Called directly because a disabled button ignores clicks: the handler has to refuse by
    // itself to remove the only tip.
    e->onButtonTipRemove();
    EXPECT_EQ(S(0).TipNum(), 1);
}

TEST_F(BrushEditStrokeActions, ALayeredImageExpandsIntoOneTipPerLayerOnlyAfterOk)
{
    Qvp(QStringLiteral("four.qvp"), {L"l0", L"l1", L"l2", L"l3"});
    DialogBrushEdit* d = Open();
    Editor* e = Tips(d, 1);
    Choose(e->tip->comboTipType, 1);
    // The position in imageEntries is also the entry of the combo. A name that is not found gives
    // the size of the list, which the next check catches.
    const int entry =
        int(std::find(d->imageEntries.begin(), d->imageEntries.end(), QStringLiteral("four.qvp")) -
            d->imageEntries.begin());
    ASSERT_LT(entry, int(d->imageEntries.size()));
    Choose(e->tip->comboTipMaterial, entry);
    EXPECT_EQ(S(0).Tip(1)->File(), L"four.qvp");
    EXPECT_EQ(S(0).Tip(1)->layerCount, 4) << "the chosen document was read";
    EXPECT_EQ(e->tip->comboTipList->itemText(1), QStringLiteral("[2] Image File (four.qvp)"));
    EXPECT_EQ(e->tip->comboTipMaterialLayer->count(), 4);
    ASSERT_TRUE(e->tip->buttonTipExpand->isEnabled());

    // Queued ahead of the click, since the question is asked and answered inside it.
    modal.pressButton(QMessageBox::Cancel);
    QTest::mouseClick(e->tip->buttonTipExpand, Qt::LeftButton);
    EXPECT_EQ(Order(), "10 20 30");
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].title, QString());
    EXPECT_EQ(modal.seen()[0].text,
              QStringLiteral("Do you want to expand the second and subsequent layers as "
                             "brush tips?\n\nTotal number of layers: 4"));
    modal.pressButton(QMessageBox::Ok);
    QTest::mouseClick(e->tip->buttonTipExpand, Qt::LeftButton);
    // The current tip keeps the first layer, and one copy for each of the other three goes in
    // behind it with the same opacity. Three tips become six, and the old last tip moves from
    // index 2 to 5.
    EXPECT_EQ(Order(), "10 20 20/1 20/2 20/3 30");
    EXPECT_EQ(d->TipIndex(), 1);
    EXPECT_EQ(S(0).Tip(4)->File(), L"four.qvp");

    // A later layer of the document as the tip; then no image at all gives the first layer.
    e->SetActiveTipIndex(4);
    EXPECT_EQ(e->tip->comboTipMaterialLayer->currentIndex(), 3);
    // Expanding is off once the tip already uses a later layer.
    EXPECT_FALSE(e->tip->buttonTipExpand->isEnabled());
    Choose(e->tip->comboTipMaterialLayer, 2);
    EXPECT_EQ(S(0).Tip(4)->layerIndex, 2);
    // Entry 0 is the choice of no image. The layer index and count must go back to 0 with it, or
    // they would refer to layers of a document the tip no longer has.
    Choose(e->tip->comboTipMaterial, 0);
    EXPECT_EQ(S(0).Tip(4)->File(), L"");
    EXPECT_EQ(S(0).Tip(4)->layerIndex, 0);
    EXPECT_EQ(S(0).Tip(4)->layerCount, 0);
    EXPECT_EQ(e->tip->comboTipList->itemText(4), QStringLiteral("[5] Image File ()"));
    EXPECT_FALSE(e->tip->buttonTipExpand->isEnabled());
}

TEST_F(BrushEditStrokeActions, DraggingATipInTheStripMovesItAndMakesItCurrent)
{
    const int c = WidgetBrushTipList::CellSize();
    const struct
    {
        // Cells, not pixels. The moved tip ends up at the target index: from 0 to 2 the order 10
        // 20 30 becomes 20 30 10. Cell 5 lies behind the last tip, so a drop there moves nothing.
        int from, to;
        const char* order;
    } cases[] = {{0, 2, "20 30 10"}, {2, 0, "30 10 20"}, {1, 1, "10 20 30"}, {0, 5, "10 20 30"}};
    for (const auto& k : cases) {
        // The order left by the row before is still in the brush, so the opacities are written
        // again before the editor opens.
        for (int i = 0; i < 3; ++i)
            S(0).tips[size_t(i)].opacity = 10 * (i + 1);
        DialogBrushEdit* d = Open();
        Editor* e = Tips(d, 0);
        WidgetBrushTipList* strip = e->tip->tipList;
        // Six cells, so that the drop on cell 5 is still inside the strip.
        strip->resize(6 * c, strip->height());
        e->repaintTipList();
        const QPoint from(k.from * c + c / 2, 10), to(k.to * c + c / 2, 10);
        QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(strip, to);
        QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_EQ(Order(), k.order) << k.from << " -> " << k.to;
        // After a move the tip is current at its new place. A drop behind the last tip leaves the
        // one that was pressed.
        const int current = k.to < 3 ? k.to : k.from;
        EXPECT_EQ(d->TipIndex(), current) << k.from << " -> " << k.to;
        EXPECT_EQ(e->tip->sliderTipOpacity->value(), S(0).Tip(current)->opacity);
        d->hide();
    }
}

TEST_F(BrushEditStrokeActions, ThePathButtonEditsTheTipPathInTheLibrary)
{
    S(0).Tip(0)->SetType(CBrushUnifiedTip::kTypePath);
    S(0).Tip(0)->path.Set("M 0 0 L 10 0 L 10 10 Z");
    DialogBrushEdit* d = Open();
    Editor* e = Tips(d, 0);
    ASSERT_TRUE(e->tip->buttonPath->isEnabled());
    QString shown;
    const auto edit = [&](const QString& typed, bool ok) {
        // The handler runs later, inside the click, so the text and the flag are captured by
        // value; the reference to shown lets it report what the dialog opened with.
        return [&, typed, ok](QWidget* w) {
            auto* library = qobject_cast<DialogPathEdit*>(w);
            ASSERT_TRUE(library);
            shown = library->edit->toPlainText();
            library->edit->setPlainText(typed);
            ok ? library->accept() : library->reject();
        };
    };
    modal.answer(edit(QStringLiteral("M 0 0 L 4 0"), false));
    QTest::mouseClick(e->tip->buttonPath, Qt::LeftButton);
    EXPECT_EQ(shown, QStringLiteral("M 0 0 L 10 0 L 10 10 Z"));
    EXPECT_EQ(S(0).Tip(0)->path.SVGPath(), "M 0 0 L 10 0 L 10 10 Z") << "cancel keeps the path";

    // The typed path contains a line break, which is stored as a space, so the path stays on one
    // line.
    modal.answer(edit(QStringLiteral("M 0 0 L 10\n5 Z"), true));
    QTest::mouseClick(e->tip->buttonPath, Qt::LeftButton);
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(S(0).Tip(0)->path.SVGPath(), "M 0 0 L 10 5 Z");
    // The tip page keeps its own text of the path, which has to follow the stored one.
    EXPECT_EQ(e->tip->svgPath, "M 0 0 L 10 5 Z");
}

TEST_F(BrushEditStrokeActions, ResetButtonsWriteAtOnce)
{
    // None of the fields is 0, so the reset has something to change; the loop checks that before
    // it clicks.
    S(0).colorOfs.hue = 20, S(0).colorOfs.sat = -5, S(0).colorOfs.light = 7;
    S(0).colorJitter.hue = 10, S(0).colorJitter.sat = 20, S(0).colorJitter.light = 30;
    S(0).colorJitter.alpha = 40;
    S(0).ofsXPer = 25, S(0).ofsYPer = -12;
    S(0).textureEnabled = true;
    S(0).textureFile = L"t.png";
    S(0).textureBrightness = 30, S(0).textureContrast = -40;
    Texture(QStringLiteral("t.png"), 8, 8);
    DialogBrushEdit* d = Open();
    Editor* e = E(d, 0);
    WidgetBES_Stroke* p = e->strokePage;
    WidgetTexture* t = e->texturePage->texture;
    const struct
    {
        int tab;
        QPushButton* button;
        std::vector<QSliderHD*> sliders;
        // A function and not a list of values, so that the fields are read again after the click.
        std::function<std::vector<int>()> fields;
    } cases[] = {
        {1,
         p->buttonStrokeColorOfsReset,
         {p->sliderStrokeColorOfsHue, p->sliderStrokeColorOfsSat, p->sliderStrokeColorOfsLight},
         [&] {
             const CBrushColorOfs& o = S(0).colorOfs;
             return std::vector<int>{int(o.hue), int(o.sat), int(o.light)};
         }},
        {1,
         p->buttonStrokeColorJitterReset,
         {p->sliderStrokeColorJitterHue, p->sliderStrokeColorJitterSat, p->sliderStrokeColorJitterLight,
          p->sliderStrokeColorJitterAlpha},
         [&] {
             const CBrushColorJitter& j = S(0).colorJitter;
             return std::vector<int>{int(j.hue), int(j.sat), int(j.light), int(j.alpha)};
         }},
        {1,
         p->buttonStrokeOfsReset,
         {p->sliderOfsX, p->sliderOfsY},
         [&] {
             return std::vector<int>{int(S(0).ofsXPer), int(S(0).ofsYPer)};
         }},
        {4,
         t->buttonTextureBCReset,
         {t->sliderTextureBright, t->sliderTextureContrast},
         [&] {
             return std::vector<int>{S(0).textureBrightness, S(0).textureContrast};
         }},
    };
    for (const auto& c : cases) {
        // The number of the row, from its place in the array, for the failure messages.
        const auto what = &c - cases;
        // The button can be clicked only while its page is shown.
        e->tabs->setCurrentIndex(c.tab);
        for (int v : c.fields())
            ASSERT_NE(v, 0) << what;
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(c.fields(), std::vector<int>(c.sliders.size(), 0)) << what;
        for (QSliderHD* sl : c.sliders)
            EXPECT_EQ(sl->value(), 0) << what;
        // The sliders moved without leaving a delayed write behind, so the reset is complete when
        // the click returns.
        EXPECT_FALSE(e->Pending()) << what;
    }
    EXPECT_EQ(p->valueOfsX->text(), QStringLiteral("0 %")) << "the captions follow";
    EXPECT_EQ(p->valueStrokeColorOfsHue->text(), QStringLiteral("0"));
}

TEST_F(BrushEditStrokeActions, TextureResetSettingsKeepsTheFileAndChoosingATextureLoadsIt)
{
    Texture(QStringLiteral("a.png"), 8, 8);
    Texture(QStringLiteral("b.png"), 16, 4);
    // A reference to the stroke in the brush, so the checks below read what the editor has
    // written.
    CBrushUnifiedStroke& st = S(0);
    st.textureEnabled = true;
    st.textureFile = L"a.png";
    st.textureTarget = CBrushUnifiedStroke::kTextureTargetStroke;
    // Each setting differs from what the reset gives, so a forgotten one fails its check.
    st.textureOp = CBrushUnifiedStroke::kTextureMul;
    st.textureEffect = 0.2;
    st.textureSizeMul = 2;
    st.textureBrightness = 10;
    st.textureContrast = 20;
    st.textureInvert = true;
    st.textureRandomOfs = true;
    DialogBrushEdit* d = Open();
    WidgetTexture* t = E(d, 0)->texturePage->texture;
    E(d, 0)->tabs->setCurrentIndex(4);
    QTest::mouseClick(t->buttonTextureReset, Qt::LeftButton);
    EXPECT_TRUE(st.textureEnabled);
    EXPECT_EQ(st.textureTarget, CBrushUnifiedStroke::kTextureTargetTip);
    EXPECT_EQ(st.textureOp, CBrushUnifiedStroke::kTextureSub);
    EXPECT_DOUBLE_EQ(st.textureEffect, 0.5);
    EXPECT_DOUBLE_EQ(st.textureSizeMul, 1.0);
    EXPECT_EQ(st.textureBrightness, 0);
    EXPECT_EQ(st.textureContrast, 0);
    EXPECT_FALSE(st.textureInvert);
    EXPECT_FALSE(st.textureRandomOfs);
    EXPECT_EQ(st.textureFile, L"a.png");
    // The combo entries follow the enum values, so the number serves as the index.
    EXPECT_EQ(t->comboTextureOp->currentIndex(), CBrushUnifiedStroke::kTextureSub) << "the page shows it";
    EXPECT_EQ(t->sliderTextureEffect->value(), 50);
    EXPECT_EQ(t->comboTextureFile->currentText(), QStringLiteral("a.png"));

    // Another file from the combo is stored and loaded.
    CDovidBrushResource* r = AM()->Control()->BrushResource();
    // The editor opened with a.png and b.png, so entry 1 is b.png. Its size of 16 by 4 tells that
    // the image was loaded and not just the name stored.
    Choose(t->comboTextureFile, 1);
    EXPECT_EQ(st.textureFile, L"b.png");
    EXPECT_EQ(r->Texture(0).Width(), 16);
    EXPECT_EQ(r->Texture(0).Height(), 4);

    // The gallery scans the folder again, offers what it found and keeps the choice.
    Texture(QStringLiteral("0.png"), 2, 2);
    QStringList offered;
    const auto pick = [&](int cell) {
        return [&, cell](QWidget* w) {
            auto* gallery = qobject_cast<DialogBrushTexture*>(w);
            ASSERT_TRUE(gallery);
            offered = gallery->list->names;
            EXPECT_EQ(gallery->list->selected, 2) << "b.png, after the new file";
            // A negative cell stands for leaving the gallery without a choice.
            if (cell < 0) return gallery->reject();
            // Five pixels into the cell, in the first row of the gallery.
            const QPoint at(cell * gallery->list->ThumbSize() + 5, 5);
            QMouseEvent move(QEvent::MouseMove, at, gallery->list->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            // The list gets a mouse move to the cell before the click, as it would from a real
            // pointer.
            QApplication::sendEvent(gallery->list, &move);
            QTest::mouseClick(gallery->list, Qt::LeftButton, Qt::NoModifier, at);
        };
    };
    modal.answer(pick(-1));
    QTest::mouseClick(t->buttonTextureGallery, Qt::LeftButton);
    EXPECT_EQ(offered.mid(0, 3), (QStringList{"0.png", "a.png", "b.png"}));
    EXPECT_EQ(offered, DialogBrushEdit::gTextureFiles);
    EXPECT_EQ(st.textureFile, L"b.png") << "cancel keeps the texture";
    // The scan has shifted the entries by one. A combo still on its old index would now write
    // a.png.
    d->setBrushInfo();
    EXPECT_EQ(st.textureFile, L"b.png") << "the refilled combo still writes the texture it shows";
    modal.answer(pick(0));
    QTest::mouseClick(t->buttonTextureGallery, Qt::LeftButton);
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(st.textureFile, L"0.png");
    EXPECT_EQ(r->Texture(0).Width(), 2);

    // Switching the texture off stores it and drops its image; the file stays for switching it on.
    const QPoint box(6, t->checkTextureEnabled->height() / 2);
    QTest::mouseClick(t->checkTextureEnabled, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_FALSE(st.textureEnabled);
    EXPECT_EQ(st.textureFile, L"0.png");
    // 32 is the width found when no texture is loaded; none of the test files is that wide.
    EXPECT_EQ(r->Texture(0).Width(), 32);
    EXPECT_FALSE(t->buttonTextureReset->isEnabled());
    QTest::mouseClick(t->checkTextureEnabled, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_TRUE(st.textureEnabled);
    // The kept file name is enough to load the image again.
    EXPECT_EQ(r->Texture(0).Width(), 2);
}

TEST_F(BrushEditStrokeActions, TheTipGalleryGivesTheCurrentTipTheChosenImage)
{
    const QString folder = WidgetBrushList::Folders().bitmap;
    QDir().mkpath(folder);
    WritePng(folder + QStringLiteral("a.png"));
    // Another image beside a.png, so that the gallery has something else to offer.
    WritePng(folder + QStringLiteral("b.png"), 6, 3);
    S(0).Tip(1)->SetType(CBrushUnifiedTip::kTypeBmp);
    S(0).Tip(1)->SetFile(L"a.png");
    DialogBrushEdit* d = Open();
    Editor* e = Tips(d, 1);
    const auto entry = [&](const char* name) {
        return int(std::find(d->imageEntries.begin(), d->imageEntries.end(), QString::fromLatin1(name)) -
                   d->imageEntries.begin());
    };
    const auto pick = [&](int k) {
        return [&, k](QWidget* w) {
            auto* gallery = qobject_cast<DialogBrushMaterial*>(w);
            ASSERT_TRUE(gallery);
            EXPECT_EQ(gallery->list->selected, entry("a.png"));
            EXPECT_EQ(gallery->list->names.size(), int(d->imageEntries.size()));
            if (k < 0) return gallery->reject();
            int columns = 0, leftover = 0;
            // The number of columns depends on the width of the list, so it is asked for and not
            // assumed.
            gallery->list->NumWidth(&columns, &leftover);
            const int cell = gallery->list->ThumbSize();
            // Column and row of entry k: with 3 columns, entry 4 is in column 1 of row 1.
            const QPoint at(k % columns * cell + 5, k / columns * cell + 5);
            QMouseEvent move(QEvent::MouseMove, at, gallery->list->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(gallery->list, &move);
            QTest::mouseClick(gallery->list, Qt::LeftButton, Qt::NoModifier, at);
        };
    };
    modal.answer(pick(-1));
    QTest::mouseClick(e->tip->buttonTipGallery, Qt::LeftButton);
    EXPECT_EQ(S(0).Tip(1)->File(), L"a.png") << "cancel keeps the image";
    modal.answer(pick(entry("b.png")));
    QTest::mouseClick(e->tip->buttonTipGallery, Qt::LeftButton);
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(S(0).Tip(1)->File(), L"b.png");
    // The first tip is still without an image, so the choice went to the current tip alone.
    EXPECT_EQ(S(0).Tip(0)->File(), L"");
    EXPECT_EQ(e->tip->comboTipMaterial->currentText(), QStringLiteral("b.png"));
    EXPECT_EQ(e->tip->comboTipList->itemText(1), QStringLiteral("[2] Image File (b.png)"));
    EXPECT_EQ(d->TipIndex(), 1);
}

// A picture chosen as a tip or a texture that cannot be one (a 16384² picture of a few kilobytes, a cut
// file, no picture at all) is said once with its file and why, costing what its
// header says rather than what it declares; the tip keeps the image it had, and the layer draws without
// the texture.
TEST_F(BrushEditStrokeActions, APictureThatCannotBeATipOrTextureIsSaidAndNothingIsHalfMade)
{
    const QString tips = WidgetBrushList::Folders().bitmap;
    const QString textures = WidgetBrushList::Folders().texture;
    QDir().mkpath(tips);
    QDir().mkpath(textures);
    // The same name in both folders but different sizes: the tip image is 6 wide and the texture
    // 8, so the widths below tell which one is loaded.
    WritePng(tips + QStringLiteral("a.png"), 6, 3);
    Texture(QStringLiteral("a.png"), 8, 8);
    // The picture is cut to three fifths of its bytes for the second row, so its header is whole
    // and its last rows are not there.
    const QByteArray noise = GreyPng1(256, 256, Noise);
    const struct
    {
        const char* file;
        QByteArray bytes;
        const char* told;
    } rows[] = {
        {"bomb.png", GreyPng1(16384, 16384, nullptr), "at most 2048 pixels a side"},
        {"cut.png", noise.left(noise.size() * 3 / 5), "of its 256 rows are missing"},
        {"junk.png", QByteArray("no picture at all"), "could not be read as a picture"},
    };
    for (const auto& row : rows)
        for (const QString& folder : {tips, textures}) {
            // Written to both folders before the editor opens, so that the image list and the
            // texture combo offer the three files.
            QFile f(folder + QLatin1String(row.file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(row.bytes), row.bytes.size());
        }
    S(0).Tip(1)->SetType(CBrushUnifiedTip::kTypeBmp);
    S(0).Tip(1)->SetFile(L"a.png");
    S(0).textureEnabled = true;
    S(0).textureFile = L"a.png";
    DialogBrushEdit* d = Open();
    Editor* e = Tips(d, 1);
    CDovidBrushResource* r = AM()->Control()->BrushResource();
    // The painter steps the combo onto the file; the editor may put it back.
    const auto pick = [](QComboBox* combo, int i) {
        {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(i - 1);
        }
        QTest::keyClick(combo, Qt::Key_Down);
    };
    const auto told = [&](const QString& path, const char* words) {
        QStringList texts;
        // Other dialogs are passed over; exactly one message box may have been shown for the
        // choice.
        for (const TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) texts << seen.text;
        ASSERT_EQ(texts.size(), 1) << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(texts[0].contains(QDir::toNativeSeparators(path))) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].contains(QLatin1String(words))) << texts[0].toStdString();
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const int entry =
            int(std::find(d->imageEntries.begin(), d->imageEntries.end(), QLatin1String(row.file)) -
                d->imageEntries.begin());
        ASSERT_LT(entry, int(d->imageEntries.size()));
        // Forgets the message of the row before, since told() expects a single one.
        modal.clearSeen();
        ResetPeakMemory();
        const int64_t before = StatusKiB("VmRSS");
        pick(e->tip->comboTipMaterial, entry);
        // VmHWM is the peak of resident memory, and it is reset just before, so a buffer that was
        // freed again still counts. At four bytes a pixel, 16384 by 16384 would take 1024 MB, far
        // above the limit of 64 times the factor.
        const int64_t growthMB = (StatusKiB("VmHWM") - before) / 1024;
        EXPECT_LE(growthMB, int64_t(64 * kShadowFactor));
        told(tips + QLatin1String(row.file), row.told);
        EXPECT_EQ(S(0).Tip(1)->File(), L"a.png");
        ASSERT_NE(r->Material(0).Slot(1), nullptr);
        EXPECT_EQ(r->Material(0).Slot(1)->image.Width(), 6) << "the tip keeps its image";
        EXPECT_EQ(e->tip->comboTipMaterial->currentText(), QStringLiteral("a.png"));
    }

    WidgetTexture* t = E(d, 0)->texturePage->texture;
    E(d, 0)->tabs->setCurrentIndex(4);
    const int first = t->comboTextureFile->findText(QStringLiteral("a.png"));
    Choose(t->comboTextureFile, first);
    ASSERT_EQ(r->Texture(0).Width(), 8);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("texture ") + row.file);
        const int index = t->comboTextureFile->findText(QLatin1String(row.file));
        ASSERT_GE(index, 0);
        modal.clearSeen();
        // Choose can be used here because the combo stays on the refused file, whereas the tip's
        // image combo went back to a.png.
        Choose(t->comboTextureFile, index);
        told(textures + QLatin1String(row.file), row.told);
        EXPECT_EQ(r->Texture(0).Width(), 32) << "no texture rather than half of one";
        const int back = t->comboTextureFile->findText(QStringLiteral("a.png"));
        // Loads the good texture again, so the next row starts with an image of 8 that it can
        // lose.
        Choose(t->comboTextureFile, back);
        EXPECT_EQ(r->Texture(0).Width(), 8);
    }
}

// The dialogs the editor opens belong to the editor, which is kept above the main window: the window system
// keeps each above the editor instead of stacking it where it likes, perhaps under the editor, which would
// then ignore every click while the dialog waits out of sight.
TEST_F(BrushEditStrokeActions, ItsDialogsAreKeptOverTheEditor)
{
    const struct
    {
        const char* name;
        const char* dialog;
        // These capture the fixture, which a plain function pointer could not do.
        std::function<void()> setup;
        std::function<QWidget*(DialogBrushEdit*)> click;
    } rows[] = {
        {"the stroke's gradient", "DialogGradEdit", [this] { S(0).drawColor = CBrushUnifiedTip::kColorGrad; },
         [this](DialogBrushEdit* d) -> QWidget* { return E(d, 0)->strokePage->gradStroke; }},
        {"the stroke's own colour", "QColorDialog", [this] { S(0).drawColor = CBrushUnifiedTip::kColorSpec; },
         [this](DialogBrushEdit* d) -> QWidget* { return E(d, 0)->strokePage->colorStroke; }},
        {"the tip's path", "DialogPathEdit",
         [this] {
             S(0).Tip(0)->SetType(CBrushUnifiedTip::kTypePath);
             S(0).Tip(0)->path.Set("M 0 0 L 10 0 L 10 10 Z");
         },
         [this](DialogBrushEdit* d) -> QWidget* { return Tips(d, 0)->tip->buttonPath; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.setup();
        DialogBrushEdit* d = Open();
        QWidget* target = row.click(d);
        // A disabled target would ignore the click, and the test would then fail for want of a
        // dialog and not for the real reason.
        ASSERT_TRUE(target && target->isEnabled());
        TModalSeen seen;
        // Runs while the dialog is open: it notes the class of the dialog and of the window it
        // belongs to, then rejects it so that the click can return.
        modal.answer([&seen](QWidget* m) {
            seen = NoteModal(m);
            if (auto* dialog = qobject_cast<QDialog*>(m)) dialog->reject();
        });
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        EXPECT_EQ(modal.pending(), 0) << "the dialog opened";
        // If the dialog did not open, its answer is still queued and would be given to the dialog
        // of the next row.
        modal.clearAnswers();
        EXPECT_EQ(seen.className.toStdString(), row.dialog);
        EXPECT_EQ(seen.overClass.toStdString(), "DialogBrushEdit");
        d->hide();
    }
}

} // namespace
} // namespace vesk::test
