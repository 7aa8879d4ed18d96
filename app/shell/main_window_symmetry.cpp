// Symmetry presets: the brush list (lines, rotations plain and mirrored, tiles and half-drop tiles) and the
// shape list (no tiles), index for index with the symmetry combos; and the slots that make a preset the
// active symmetry. The brush and dot bars drive one symmetry and mirror each other.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "engine/document/dovid_control.h"

using namespace vesk;

namespace {

// Lines and rotations, the part both lists share.
void AppendLinesAndRotations(std::vector<CDovidBrushSymmetry>& list, const CDovidBrushSymmetry& base)
{
    // The three line types take positions 0 to 2 of the list.
    for (int line = 0; line < 3; ++line) {
        list.push_back(base);
        list.back().SetType(CDovidBrushSymmetry::TypeLineValue);
        list.back().LineType() = line;
    }
    // Ten entries follow at positions 3 to 12, plain before mirrored for each count. The plain one
    // for n copies sits at 3 + 2 * (n - 2), so four copies are at 7 and their mirrored form at 8.
    for (int copies = 2; copies <= 6; ++copies)
        for (bool mirror : {false, true}) {
            list.push_back(base);
            list.back().SetType(CDovidBrushSymmetry::TypeRotateValue);
            list.back().RotateType() = 0;
            list.back().RotateNum() = copies;
            list.back().RotateMirror() = mirror;
        }
}

// Position is the only link between an entry and its preset, so the items must be added in exactly
// the order in which initSymmetry builds the lists: 18 with tiles, 13 without. A change to one
// side needs the same change on the other.
void FillSymmetryCombo(QComboBox* combo, bool tiles)
{
    combo->setMaxVisibleItems(20);
    combo->setFocusPolicy(Qt::NoFocus);
    combo->clear();
    // The first item added to an empty combo moves its index from -1 to 0, so the first line
    // preset is selected from the start.
    combo->addItem(Trans_StrMain(200));
    combo->addItem(Trans_StrMain(201));
    combo->addItem(Trans_StrMain(208));
    for (int n = 2; n <= 6; ++n) {
        const QString rotate = Trans_StrMain(202) + QStringLiteral(" ") + QString::number(n);
        combo->addItem(rotate);
        combo->addItem(rotate + Trans_StrMain(203));
    }
    // These are positions 13 to 17: three plain tilings, then the two half-drop ones.
    if (tiles) {
        combo->addItem(Trans_StrMain(204) + QStringLiteral(" 2x2"));
        combo->addItem(Trans_StrMain(204) + QStringLiteral(" 3x3"));
        combo->addItem(Trans_StrMain(204) + QStringLiteral(" 4x4"));
        combo->addItem(QStringLiteral("2x2 ") + Trans_StrMain(206));
        combo->addItem(QStringLiteral("4x4 ") + Trans_StrMain(206));
    }
    // Stays disabled until the symmetry check box is turned on.
    combo->setEnabled(false);
}

const CDovidBrushSymmetry& At(const std::vector<CDovidBrushSymmetry>& list, int index,
                              const CDovidBrushSymmetry& none)
{
    // A combo without a selection reports -1 and gets none, as does 13 in the 13-entry shape list.
    // The result refers into the list, so it must not be kept across a refill.
    return index >= 0 && index < int(list.size()) ? list[size_t(index)] : none;
}

} // namespace

// Clearing first makes a repeated call harmless to the positions. Until this has run, the lists
// are empty and every index resolves to no symmetry.
void MainWindow::initSymmetry()
{
    const CDovidBrushSymmetry base;
    brushSymmetryPresets.clear();
    shapeSymmetryPresets.clear();
    AppendLinesAndRotations(brushSymmetryPresets, base);
    for (int n : {2, 3, 4}) {
        brushSymmetryPresets.push_back(base);
        brushSymmetryPresets.back().SetType(CDovidBrushSymmetry::TypeTileValue);
        brushSymmetryPresets.back().SetTileNum(n, n);
    }
    // Half-drop exists for 2 and 4 only, at positions 16 and 17.
    for (int n : {2, 4}) {
        brushSymmetryPresets.push_back(base);
        brushSymmetryPresets.back().SetType(CDovidBrushSymmetry::TypeTileValue);
        brushSymmetryPresets.back().SetTileNum(n, n);
        brushSymmetryPresets.back().SetHalfDrop(true);
    }
    AppendLinesAndRotations(shapeSymmetryPresets, base);
}

void MainWindow::initSymmetryComboBrush(QComboBox* combo)
{
    FillSymmetryCombo(combo, true);
}

void MainWindow::initSymmetryComboShape(QComboBox* combo)
{
    FillSymmetryCombo(combo, false);
}

void MainWindow::afterApplySymmetry()
{
    // The symmetry is set statically on CDovidControl, so with no canvas open it still takes
    // effect and only the redraw is skipped.
    if (WidgetCanvas* c = AC()) c->onUpdate();
}

// The other bar takes the clicked bar's state without a clicked signal, and shows or hides its dependent
// controls to match.
void MainWindow::mirrorSymmetry(bool fromBrush)
{
    QCheckBox* check = fromBrush ? brushSymmetryCheck : dotSymmetryCheck;
    QComboBox* combo = fromBrush ? brushSymmetryCombo : dotSymmetryCombo;
    QPushButton* center = fromBrush ? brushSymmetryCenterButton : dotSymmetryCenterButton;
    QCheckBox* otherCheck = fromBrush ? dotSymmetryCheck : brushSymmetryCheck;
    QComboBox* otherCombo = fromBrush ? dotSymmetryCombo : brushSymmetryCombo;
    QPushButton* otherCenter = fromBrush ? dotSymmetryCenterButton : brushSymmetryCenterButton;
    // setChecked does emit toggled when the state changes, so a slot tied to that signal instead
    // of clicked would bounce back here.
    otherCheck->setChecked(check->isChecked());
    otherCombo->setEnabled(combo->isEnabled());
    {
        // The index is already applied; the other combo only shows it.
        const QSignalBlocker block(otherCombo);
        otherCombo->setCurrentIndex(combo->currentIndex());
    }
    otherCenter->setEnabled(center->isEnabled());
    // Only the other bar needs this; the clicked bar was updated by its own slot.
    if (fromBrush)
        updateOptionDot();
    else
        updateOptionBrush();
}

void MainWindow::onBrushSymmetry(bool on)
{
    brushSymmetryCombo->setEnabled(on);
    updateOptionBrush();
    if (on) {
        // Turning the box on applies whatever the combo shows at that moment, so the choice
        // survives switching symmetry off and on.
        const CDovidBrushSymmetry& s =
            At(brushSymmetryPresets, brushSymmetryCombo->currentIndex(), noBrushSymmetry);
        CDovidControl::SetSymmBrush(s);
        // The centre can be moved only for presets that allow an offset.
        brushSymmetryCenterButton->setEnabled(s.OffsetEnabled());
    } else {
        CDovidControl::SetSymmBrush(noBrushSymmetry);
        brushSymmetryCenterButton->setEnabled(false);
    }
    afterApplySymmetry();
    // Comes last because it copies the check, the index and both enabled states from this bar,
    // which must be final by then.
    mirrorSymmetry(true);
}

void MainWindow::onDotSymmetry(bool on)
{
    dotSymmetryCombo->setEnabled(on);
    updateOptionDot();
    if (on) {
        // The dot bar reads the brush presets and sets the brush symmetry, which is why its combo
        // needs the same entries in the same order.
        const CDovidBrushSymmetry& s =
            At(brushSymmetryPresets, dotSymmetryCombo->currentIndex(), noBrushSymmetry);
        CDovidControl::SetSymmBrush(s);
        dotSymmetryCenterButton->setEnabled(s.OffsetEnabled());
    } else {
        CDovidControl::SetSymmBrush(noBrushSymmetry);
        dotSymmetryCenterButton->setEnabled(false);
    }
    afterApplySymmetry();
    mirrorSymmetry(false);
}

void MainWindow::onBrushSymmetryIndex(int index)
{
    // The check box is not consulted here: an index change applies its preset even while symmetry
    // is off. Code that only wants to show an index has to block the signals, as mirrorSymmetry
    // does.
    const CDovidBrushSymmetry& s = At(brushSymmetryPresets, index, noBrushSymmetry);
    CDovidControl::SetSymmBrush(s);
    afterApplySymmetry();
    brushSymmetryCenterButton->setEnabled(s.OffsetEnabled());
    // When the slots hang on currentIndexChanged, the echo ends by itself. Picking 4 here sets the
    // dot combo to 4, whose slot sets this combo to 4 again, and an unchanged index emits nothing.
    dotSymmetryCombo->setCurrentIndex(index);
}

void MainWindow::onDotSymmetryIndex(int index)
{
    const CDovidBrushSymmetry& s = At(brushSymmetryPresets, index, noBrushSymmetry);
    CDovidControl::SetSymmBrush(s);
    afterApplySymmetry();
    dotSymmetryCenterButton->setEnabled(s.OffsetEnabled());
    brushSymmetryCombo->setCurrentIndex(index);
}

// Shapes have their own symmetry, presets and empty value, and a single bar, so nothing is
// mirrored.
void MainWindow::onShapeSymmetry(bool on)
{
    fillSymmetryCombo->setEnabled(on);
    if (on) {
        const CDovidBrushSymmetry& s =
            At(shapeSymmetryPresets, fillSymmetryCombo->currentIndex(), noShapeSymmetry);
        CDovidControl::SetSymmShape(s);
        fillSymmetryCenterButton->setEnabled(s.OffsetEnabled());
    } else {
        CDovidControl::SetSymmShape(noShapeSymmetry);
        fillSymmetryCenterButton->setEnabled(false);
    }
    afterApplySymmetry();
}

void MainWindow::onShapeSymmetryIndex(int index)
{
    const CDovidBrushSymmetry& s = At(shapeSymmetryPresets, index, noShapeSymmetry);
    CDovidControl::SetSymmShape(s);
    afterApplySymmetry();
    fillSymmetryCenterButton->setEnabled(s.OffsetEnabled());
}

void MainWindow::onBrushSymmetryCenter(bool)
{
    AM()->Control()->BeginBrushSymmetrySetting();
    afterApplySymmetry();
}

void MainWindow::onDotSymmetryCenter(bool)
{
    // Both bars drive the same symmetry, so one centre setting serves them.
    onBrushSymmetryCenter(false);
}

void MainWindow::onShapeSymmetryCenter(bool)
{
    onBrushSymmetryCenter(false);
}

void MainWindow::initGapCombos()
{
    // A check box signals only changes, so one that starts and stays unchecked would never run its
    // slot; calling the slots with the present states covers that case.
    onBucketLeakChanged(bucketLeakCheck->isChecked());
    onWandLeakChanged(wandLeakCheck->isChecked());
    onFillLassoLeakChanged(fillLassoLeakCheck->isChecked());
}
