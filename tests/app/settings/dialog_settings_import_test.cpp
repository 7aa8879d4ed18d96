/*
 * Builds the import dialog over a backup folder under the harness's data root, then checks what
 * its combo box offers and which folder name getFolder returns for the chosen entry.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>

#include "app/settings/dialog_settings_import.h"
#include "tests/app/support/ui_harness.h"

namespace {

using SettingsImportDialog = vesk::test::UiTest;

// Only the backup folders are offered, after the first entry, by name without regard to case; the first
// entry chooses nothing.
TEST_F(SettingsImportDialog, ListsTheBackupFoldersAfterTheEmptyChoice)
{
    const QString folder = data.root() + "/_backup_settings";
    // In plain character order "B_later" would come before "a_backup", so these names show that
    // case is ignored.
    for (const char* name : {"a_backup", "20240101_1200", "B_later"})
        ASSERT_TRUE(QDir().mkpath(folder + "/" + name));
    QFile file(folder + "/a_file.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    DialogSettingsImport dialog(nullptr, folder);
    QStringList items;
    for (int i = 0; i < dialog.combo->count(); ++i)
        items << dialog.combo->itemText(i);
    EXPECT_EQ(items, QStringList({"----------", "20240101_1200", "a_backup", "B_later"}));
    EXPECT_EQ(dialog.getFolder(), QString());
    // The dashes take index 0, so index 2 is the second folder.
    dialog.combo->setCurrentIndex(2);
    EXPECT_EQ(dialog.getFolder(), "a_backup");

    // A backup folder that doesn't exist still leaves the first entry.
    DialogSettingsImport missing(nullptr, folder + "/none");
    EXPECT_EQ(missing.combo->count(), 1);
    EXPECT_EQ(missing.getFolder(), QString());
}

} // namespace
