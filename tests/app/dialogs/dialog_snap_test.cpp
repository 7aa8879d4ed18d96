/*
 * Checks the snap delete dialog and the snap name dialog against the snap list of a real canvas
 * engine. The fixture fills that list with three entries and makes its canvas the active one,
 * which the delete button depends on. The tests click the dialog's own button, then compare the
 * engine's list with the combo box, since both must change together. The test for a cancelled run
 * takes the caller's part as well: it copies the list, runs the dialog and restores the copy on
 * reject.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_snap.h"
#include "app/glue/vormel_canvas.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/stroke/ruler.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/ui_harness.h"

namespace {

using vesk::test::CActiveCanvasOnly;

class SnapDialogs : public vesk::test::UiTest
{
protected:
    SnapDialogs()
    {
        canvas = std::make_unique<WidgetCanvas>(nullptr);
        canvas->Canvas()->Initialize(32, 32, 350);
        main.active = canvas.get();
        // Newest first, as the save command inserts at the front.
        for (const wchar_t* name : {L"third", L"second", L"first"}) {
            vesk::CSnapData snap;
            snap.name = name;
            Engine()->snaps.push_back(snap);
        }
    }
    ~SnapDialogs() override
    {
        // Cleared before the canvas is destroyed, so that the active pointer never refers to a
        // deleted widget.
        main.active = nullptr;
        canvas.reset();
    }

    vesk::CDovidEngine* Engine() { return canvas->Canvas()->Engine(); }
    QStringList Names()
    {
        QStringList names;
        for (const auto& snap : Engine()->snaps)
            names << QString::fromStdWString(snap.name);
        return names;
    }
    QStringList Items(const DialogSnapEdit& dialog)
    {
        QStringList items;
        for (int i = 0; i < dialog.snapCombo->count(); ++i)
            items << dialog.snapCombo->itemText(i);
        return items;
    }

    CActiveCanvasOnly main;
    std::unique_ptr<WidgetCanvas> canvas;
};

TEST_F(SnapDialogs, DeleteRemovesTheCurrentEntryAtOnceUntilNoneIsLeft)
{
    DialogSnapEdit dialog(nullptr);
    dialog.Init(Engine());
    EXPECT_EQ(Items(dialog), QStringList({"third", "second", "first"}));

    // Index 1 is "second". The combo box keeps a current entry after each removal, so the next two
    // clicks empty the list without a new selection.
    dialog.snapCombo->setCurrentIndex(1);
    dialog.removeButton->click();
    EXPECT_EQ(Names(), QStringList({"third", "first"}));
    EXPECT_EQ(Items(dialog), Names());

    dialog.removeButton->click();
    dialog.removeButton->click();
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_EQ(dialog.snapCombo->count(), 0);
    dialog.removeButton->click();
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_EQ(dialog.snapCombo->count(), 0);
}

TEST_F(SnapDialogs, DeleteWithoutAnActiveCanvasDoesNothing)
{
    DialogSnapEdit dialog(nullptr);
    dialog.Init(Engine());
    // The combo box was already filled from the engine passed to Init, so its three entries stay
    // while the delete finds no canvas.
    main.active = nullptr;
    dialog.removeButton->click();
    EXPECT_EQ(Names().size(), 3);
    EXPECT_EQ(dialog.snapCombo->count(), 3);
}

// The snap edit command keeps a copy of the list and puts it back unless the dialog is accepted.
TEST_F(SnapDialogs, DeletionsMadeInACancelledRunAreUndoneByTheCopy)
{
    // The rejected run goes first: its deletion of "third" is put back, so the accepted run again
    // starts with three entries and ends with two. In both runs the engine's list is one shorter
    // when exec returns, because the dialog itself restores nothing.
    for (bool accept : {false, true}) {
        const std::vector<vesk::CSnapData> saved = Engine()->snaps;
        DialogSnapEdit dialog(nullptr);
        dialog.Init(Engine());
        modal.answer([accept](QWidget* w) {
            auto* d = static_cast<DialogSnapEdit*>(w);
            d->removeButton->click();
            accept ? d->accept() : d->reject();
        });
        const bool accepted = dialog.exec() == QDialog::Accepted;
        EXPECT_EQ(accepted, accept);
        EXPECT_EQ(Engine()->snaps.size(), saved.size() - 1);
        if (!accepted) Engine()->snaps = saved;
    }
    EXPECT_EQ(Names(), QStringList({"second", "first"}));
}

TEST_F(SnapDialogs, NameDialogStartsEmpty)
{
    DialogSnap dialog(nullptr);
    EXPECT_TRUE(dialog.nameEdit->text().isEmpty());
    EXPECT_EQ(dialog.sizeHint().width(), vesk::CDovid::MagInt(300));
}

} // namespace
