/*
 * Drives the items of the Color menu through the running window and reads the outcome back from
 * the document control, the colour picker and the palette dock. A row of kRows pairs an action
 * with a set-up, the effects expected of it and usually a check. The set-up brings the program
 * into a known state and queues answers for the dialogs to come, so it has to finish before the
 * action is used. Colours, picker kind and palette groups live in the window and outlast a row,
 * which is why set-ups establish their own starting point.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include "app/colour/colour_code.h"
#include "app/colour/colour_swatches.h"
#include "app/colour/palette_dialogs.h"
#include "app/colour/palette_widget.h"
#include "app/docks/colour_dock.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/panel_registry.h"
#include "engine/document/dovid_control.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

CDovidControl* Control()
{
    return AM()->Control();
}

// Looked up at each call, because kRows only stores functions and the picker is needed when a row
// runs, not when the table is built.
WidgetColorPicker* Picker()
{
    return Man()->Color()->picker;
}

WidgetPaletteList* Palette()
{
    return Man()->Palette()->list;
}

// Foreground blue, background red, set in the colour dock as the user does: red typed into its R, G and B
// fields, the colour pair clicked to swap, then blue typed.
void Coloured(CActionCheck& h)
{
    h.open();
    TypeColour(255, 0, 0);
    // The swap parks red in the background; without it the blue typed next would simply replace
    // the red.
    QTest::mouseClick(Man()->Color()->info->foreBG, Qt::LeftButton);
    TypeColour(0, 0, 255);
    h.settle();
    // Word() holds alpha, red, green and blue from the top byte down, so opaque blue reads
    // 0xFF0000FF and opaque red 0xFFFF0000.
    ASSERT_EQ(Control()->Color().Word(), 0xFF0000FFu);
    ASSERT_EQ(Control()->ColorBG().Word(), 0xFFFF0000u);
    // The transparent-colour row expects this to become true, so it has to start false for that
    // check to mean anything.
    ASSERT_FALSE(Control()->TransparentFore());
}

// The picker of the given kind, chosen in the Color menu.
TActionSetup PickerType(int type)
{
    // The position in this array is the number Picker()->Type() reports for that kind, as the
    // PickerIs rows show. The index is not checked, so type must be 0, 1 or 2.
    const A kinds[] = {A::action_ColorBar, A::action_ColorWheel, A::action_ColorWheel2};
    // The chosen action is copied into the lambda, since the local array is gone by the time the
    // row runs.
    return [kind = kinds[type]](CActionCheck& h) {
        h.open();
        h.use(kind);
    };
}

// Rows using this start from a different kind: the bar row, for example, begins with PickerType(1)
// and expects 0, so an action that did nothing would fail.
TActionVerify PickerIs(int type)
{
    return [type](CActionCheck&) { EXPECT_EQ(Picker()->Type(), type); };
}

// The current palette group holds two colours, added with the palette dock's Add button and typed into
// the dialog it opens. An earlier row may have filled the current group: an empty one is chosen first in
// the dock's group list.
void TwoColours(CActionCheck& h)
{
    h.open();
    WidgetPalette* dock = Man()->Palette();
    WidgetPaletteList* list = Palette();
    int empty = -1;
    for (int g = 0; g < WidgetPaletteList::kGroups && empty < 0; ++g)
        if (list->palettes[size_t(g)].empty()) empty = g;
    ASSERT_GE(empty, 0) << "every palette group holds colours";
    if (!list->Group().empty()) {
        // Picked in the list's pop-up, opened with a click: over the closed list the arrow keys are the
        // window's own shortcuts.
        QComboBox* groups = dock->combo;
        QTest::mouseClick(groups, Qt::LeftButton);
        QAbstractItemView* view = groups->view();
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 60000)) << "no pop-up";
        // One key press moves one row, and the current row is read again each time: from row 0 to
        // an empty group 2 it takes two Downs. The count of kGroups ends the loop even if the keys
        // move nothing.
        for (int k = 0; k < WidgetPaletteList::kGroups && view->currentIndex().row() != empty; ++k)
            QTest::keyClick(view, view->currentIndex().row() < empty ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Return);
        h.settle();
    }
    ASSERT_EQ(list->GroupIndex(), empty);
    auto* add = qobject_cast<QAbstractButton*>(dock->toolBar->widgetForAction(dock->actAdd));
    ASSERT_NE(add, nullptr);
    const struct
    {
        // In hexadecimal these are 11 22 33 and AA BB CC, the values HoldsTheTwoColours looks for.
        // The differing channels would expose a mixed-up byte order.
        const char *r, *g, *b, *name;
    } colours[] = {{"17", "34", "51", "one"}, {"170", "187", "204", "two"}};
    for (const auto& c : colours) {
        // The answer must be queued before the click that opens the dialog. It keeps its own copy
        // of c.
        AnswerWith<DialogPaletteName>(h, [c](DialogPaletteName* d) {
            Type(d->editR, QLatin1String(c.r));
            Type(d->editG, QLatin1String(c.g));
            Type(d->editB, QLatin1String(c.b));
            Type(d->editName, QLatin1String(c.name));
            PressOk(d);
        });
        QTest::mouseClick(add, Qt::LeftButton);
        h.settle();
    }
    ASSERT_EQ(list->Group().size(), 2u) << "the Add button did not add both colours";
}

// The two colours written into a file by the export action, then the group cleared; the row's import is
// answered with that file.
TActionSetup SavedThenCleared(A exportAction, const char* name)
{
    return [exportAction, name](CActionCheck& h) {
        TwoColours(h);
        const QString path = h.folder() + QLatin1Char('/') + QLatin1String(name);
        h.answers().chooseFile(path);
        h.use(exportAction);
        // QFileInfo gives size 0 for a missing file, so this catches both a missing and an empty
        // export.
        ASSERT_TRUE(QFileInfo(path).size() > 0) << "the export wrote no file";
        h.answers().pressButton(QMessageBox::Ok);
        h.use(A::action_ColorClearPalette);
        // With the group proved empty, colours found after the import can only have come from the
        // file.
        ASSERT_TRUE(Palette()->Group().empty());
        h.answers().chooseFile(path);
    };
}

void HoldsTheTwoColours(CActionCheck&)
{
    const std::vector<CDovidPalette>& group = Palette()->Group();
    ASSERT_EQ(group.size(), 2u);
    // The mask drops the alpha byte, so only red, green and blue are compared, along with the
    // order of the entries.
    EXPECT_EQ(group[0].color.Word() & 0xFFFFFFu, 0x112233u);
    EXPECT_EQ(group[1].color.Word() & 0xFFFFFFu, 0xAABBCCu);
}

// The group names when the set-up ended; rows run one at a time.
std::array<QString, WidgetPaletteList::kGroups> gGroupNames;

const TActionRow kRows[] = {
    {A::action_ColorTrans, Coloured, kEffectTick,
     [](CActionCheck&) { EXPECT_TRUE(Control()->TransparentFore()); }},
    {A::action_ColorSwap, Coloured, kEffectNone,
     [](CActionCheck&) {
         EXPECT_EQ(Control()->Color().Word(), 0xFFFF0000u);
         EXPECT_EQ(Control()->ColorBG().Word(), 0xFF0000FFu);
     }},
    {A::action_ColorInitialize, Coloured, kEffectNone,
     [](CActionCheck&) {
         // Opaque black over opaque white; the blue and red of the set-up ensure that neither was
         // there already.
         EXPECT_EQ(Control()->Color().Word(), 0xFF000000u);
         EXPECT_EQ(Control()->ColorBG().Word(), 0xFFFFFFFFu);
     }},
    // The tick is the setting the next start reads.
    Toggles(
        A::action_ColorRestore, nullptr,
        [](CActionCheck& h) {
            return h.window().settings()->value(QStringLiteral("etc/colorRestore")).toBool();
        },
        kEffectSetting),
    {A::action_ColorBar, PickerType(1), kEffectNone, PickerIs(0)},
    {A::action_ColorWheel, PickerType(0), kEffectNone, PickerIs(1)},
    {A::action_ColorWheel2, PickerType(0), kEffectNone, PickerIs(2)},
    {A::action_ColorFixTriangle, PickerType(2), kEffectTick,
     [](CActionCheck& h) {
         h.refreshMenusOf(A::action_ColorFixTriangle);
         EXPECT_EQ(h.ui()->action_ColorFixTriangle->isChecked(), Picker()->Model().FixTriangle());
         // Compared with the tick recorded before the action, so the row works whichever way the
         // setting stood.
         EXPECT_NE(Picker()->Model().FixTriangle(), h.before().checked);
     }},
    {A::action_ColorClearPalette,
     [](CActionCheck& h) {
         TwoColours(h);
         h.answers().pressButton(QMessageBox::Ok);
     },
     kEffectDialog, [](CActionCheck&) { EXPECT_TRUE(Palette()->Group().empty()); },
     "All palettes in the group will be deleted."},
    {A::action_ColorImportPalette, SavedThenCleared(A::action_ColorExportPalette, "p.kvp"), kEffectDialog,
     HoldsTheTwoColours, "Import Palette File"},
    {A::action_ColorExportPalette,
     [](CActionCheck& h) {
         TwoColours(h);
         h.answers().chooseFile(h.folder() + QStringLiteral("/p.kvp"));
     },
     kEffectDialog | kEffectFile,
     [](CActionCheck& h) { EXPECT_GT(QFileInfo(h.folder() + QStringLiteral("/p.kvp")).size(), 0); },
     "Export Palette File"},
    {A::action_ColorPaletteGroup,
     [](CActionCheck& h) {
         // A full copy of the names, kept so that the check can put them back.
         gGroupNames = Man()->Palette()->groupNames;
         AnswerWith<DialogPaletteGroup>(h, [](DialogPaletteGroup* d) {
             Type(d->edits[2], QStringLiteral("Skin tones"));
             PressOk(d);
         });
     },
     kEffectDialog,
     [](CActionCheck&) {
         // A reference, not a copy: the assignment below has to reach the dock's own names.
         std::array<QString, WidgetPaletteList::kGroups>& names = Man()->Palette()->groupNames;
         EXPECT_EQ(names[2], QStringLiteral("Skin tones"));
         // A neighbouring name must stay as it was, showing that the edit reached only its own
         // entry.
         EXPECT_EQ(names[1], gGroupNames[1]);
         // The renamed group would otherwise carry over into later rows. The names are restored
         // before updateGroupName runs, so that it works from the old ones.
         names = gGroupNames;
         Man()->Palette()->updateGroupName();
     },
     "DialogPaletteGroup"},
    {A::action_ColorImportACO, SavedThenCleared(A::action_ColorExportACO, "p.aco"), kEffectDialog,
     HoldsTheTwoColours, "Import ACO　Format"},
    {A::action_ColorExportACO,
     [](CActionCheck& h) {
         TwoColours(h);
         h.answers().chooseFile(h.folder() + QStringLiteral("/p.aco"));
     },
     kEffectDialog | kEffectFile,
     [](CActionCheck& h) { EXPECT_GT(QFileInfo(h.folder() + QStringLiteral("/p.aco")).size(), 0); },
     "Export as ACO Format"},
    {A::action_ColorLargePalette, nullptr, kEffectTick,
     [](CActionCheck&) { EXPECT_GT(Palette()->model.ShowMul(), 1.0); }},
    {A::action_ColorLockPalette, nullptr, kEffectTick,
     [](CActionCheck&) { EXPECT_TRUE(Palette()->model.Locked()); }},
    {A::action_ColorGradEdit, nullptr, kEffectWindow},
};

const TInertRow kInert[] = {
    {A::action_ColorSelectedPalette, TInert::Hidden,
     "the Color menu's refresh keeps the selected-palette item hidden; its command does nothing"},
};

} // namespace

KV_ACTION_GROUP(menu_Color, kRows, kInert)
