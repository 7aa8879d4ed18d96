/*
 * Covers helpers that smooth over platform differences: a table of shortcuts looked up by key and
 * modifiers, Unicode forms in dropped file URLs, and the start folder, offered name and extension
 * of file dialogs. The dialog tests arm an answer first and then make the blocking call. The
 * answer runs inside the open dialog, notes what was offered and accepts or rejects. Folders are
 * created or removed on disk beforehand, since the results depend on what exists.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "app/glue/qt_image.h"
#include "app/widgets/platform_workarounds.h"
#include "tests/app/support/ui_harness.h"

namespace {

TEST(WorkaroundShortcut, OnlySingleChordsOfTheMainWindowKeysAreRecorded)
{
    vesk::test::UiApp();
    QAction erase, save, chord, other;
    // The table outlives a test and holds plain pointers. It is emptied here to drop earlier
    // entries, and again at the end because the actions are locals about to be destroyed.
    workaroundClearShortcut();
    workaroundRegisterShortcut(&erase, QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    workaroundRegisterShortcut(&save, QKeySequence(Qt::CTRL | Qt::Key_S));
    workaroundRegisterShortcut(&chord, QKeySequence(Qt::Key_Delete, Qt::Key_Delete));
    workaroundRegisterShortcut(&other, QKeySequence(Qt::Key_Delete));

    EXPECT_EQ(workaroundFindShortcut(Qt::Key_Backspace, Qt::ControlModifier), &erase);
    EXPECT_EQ(workaroundFindShortcut(Qt::Key_Backspace, Qt::NoModifier), nullptr);
    // Ctrl+S is a valid single chord but not one of the keys this table keeps, so registering it
    // has no effect.
    EXPECT_EQ(workaroundFindShortcut(Qt::Key_S, Qt::ControlModifier), nullptr);
    EXPECT_EQ(workaroundFindShortcut(Qt::Key_Delete, Qt::NoModifier), &other);

    QAction later;
    workaroundRegisterShortcut(&later, QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(workaroundFindShortcut(Qt::Key_Delete, Qt::NoModifier), &later) << "a later binding replaces";
    workaroundClearShortcut();
    EXPECT_EQ(workaroundFindShortcut(Qt::Key_Delete, Qt::NoModifier), nullptr);
}

TEST(WorkaroundMimeDataUrl, LocalPathsComeBackComposedOtherUrlsUnchanged)
{
    // U+0301 is a combining accent, so e followed by it is two code points that look like the
    // single U+00E9. macOS may hand over paths in this form, and a plain string comparison treats
    // the two as different.
    const QString decomposed = QStringLiteral("/tmp/cafe\u0301 dir/e\u0301.png");
    const QUrl local = QUrl::fromLocalFile(decomposed);
    EXPECT_EQ(workaroundMimeDataUrl(local).toLocalFile(), QStringLiteral("/tmp/caf\u00e9 dir/\u00e9.png"));

    const QUrl plain = QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png"));
    EXPECT_EQ(workaroundMimeDataUrl(plain), plain);
    // Only local paths are composed. In a remote address the two forms are different names, so
    // changing one could point to another resource.
    const QUrl remote(QStringLiteral("https://example.invalid/e\u0301.png"));
    EXPECT_EQ(workaroundMimeDataUrl(remote), remote);
}

TEST(WorkaroundFilter, FirstExtension)
{
    // The first pattern of the first filter decides, so jpg wins over jpeg and png. A bare star or
    // an empty filter yields an empty string, not the star.
    struct
    {
        const char* filter;
        const char* ext;
    } cases[] = {
        {"PNG (*.png)", "png"}, {"Images (*.jpg *.jpeg);;PNG (*.png)", "jpg"}, {"All (*)", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(NFilterFirstExtension(QString::fromLatin1(c.filter)).toStdString(), c.ext) << c.filter;
}

// Records what the file dialog was offered, then picks the name with the filter (or cancels).
void AnswerFileDialog(vesk::test::CModalAnswerer& modal, QString* offered, const QString& pick,
                      const QString& filter)
{
    // Must be armed before the dialog call, which blocks until the dialog closes. The lambda
    // copies its arguments, but offered is a pointer, so the string must live until the dialog has
    // been answered.
    modal.answer([=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        *offered = dialog->selectedFiles().value(0);
        if (pick.isEmpty()) {
            dialog->reject();
            return;
        }
        // The filter is set before accepting because it decides which extension a name without one
        // receives.
        dialog->selectNameFilter(filter);
        dialog->selectFile(pick);
        // QFileDialog declares accept() protected while it is public in QDialog. The cast makes
        // the call legal, and virtual dispatch still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
}

class WorkaroundFileDialogs : public vesk::test::UiTest
{
protected:
    QTemporaryDir dir;
    const QString filter = QStringLiteral("QVP (*.qvp);;PNG (*.png)");
    QString offered;
};

TEST_F(WorkaroundFileDialogs, SaveOffersTheNameWithoutExtensionAndAddsTheFiltersOne)
{
    ASSERT_TRUE(dir.isValid());
    AnswerFileDialog(modal, &offered, dir.filePath(QStringLiteral("x")), QStringLiteral("PNG (*.png)"));
    QString chosen = workaroundGetSaveFileName(nullptr, QStringLiteral("Save"),
                                               dir.filePath(QStringLiteral("drawing.qvp")), filter);
    EXPECT_EQ(offered, dir.filePath(QStringLiteral("drawing")));
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("x.png")));

    // The chosen extension disagrees with the PNG filter on purpose: y.jpg must not turn into
    // y.jpg.png or y.png.
    AnswerFileDialog(modal, &offered, dir.filePath(QStringLiteral("y.jpg")), QStringLiteral("PNG (*.png)"));
    chosen = workaroundGetSaveFileName(nullptr, QStringLiteral("Save"), dir.filePath(QStringLiteral("plain")),
                                       filter);
    EXPECT_EQ(offered, dir.filePath(QStringLiteral("plain"))) << "a name without a dot is offered unchanged";
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("y.jpg"))) << "a chosen extension is kept";

    AnswerFileDialog(modal, &offered, QString(), QString());
    EXPECT_TRUE(workaroundGetSaveFileName(nullptr, QString(), dir.filePath(QStringLiteral("a.qvp")), filter)
                    .isEmpty());
}

TEST_F(WorkaroundFileDialogs, OnlyTheFileNamesDotStartsAnExtension)
{
    // The folder has a dot and the file name has none. Cutting the path at its last dot would
    // offer ".../v1". The folder must exist, or the dialog would fall back to its parent.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("v1.2")));
    const QString folder = dir.filePath(QStringLiteral("v1.2"));
    AnswerFileDialog(modal, &offered, QString(), QString());
    workaroundGetSaveFileName(nullptr, QString(), folder + QStringLiteral("/drawing"),
                              QStringLiteral("*.png"));
    EXPECT_EQ(offered, folder + QStringLiteral("/drawing"));
}

// Folders are folders: a dialog starts in an existing folder with an empty file name, and in the nearest
// folder that still exists when the one it was given is gone.
TEST_F(WorkaroundFileDialogs, FoldersAreNeverOfferedAsNames)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("pics.2024/sub")));
    const QString pics = dir.filePath(QStringLiteral("pics.2024"));
    // An existing folder gets a trailing slash, which marks the file name as empty. In the fourth
    // row gone/deeper does not exist, so the name a.png moves up to pics.2024. An empty path stays
    // empty.
    const struct
    {
        QString given, start;
    } cases[] = {
        {pics, pics + QStringLiteral("/")},
        {pics + QStringLiteral("/sub/"), pics + QStringLiteral("/sub/")},
        {pics + QStringLiteral("/a.png"), pics + QStringLiteral("/a.png")},
        {pics + QStringLiteral("/gone/deeper/a.png"), pics + QStringLiteral("/a.png")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NDialogStart(c.given).toStdString(), c.start.toStdString());
    EXPECT_EQ(NExistingFolder(pics + QStringLiteral("/gone/deeper")), pics);
    EXPECT_EQ(NExistingFolder(QString()), QDir::homePath());

    // The save dialog offered a folder with a dot starts in it with no name; the open dialog likewise.
    AnswerFileDialog(modal, &offered, QString(), QString());
    workaroundGetSaveFileName(nullptr, QString(), pics, filter);
    // With no name entered, a save dialog's selectedFiles() answers with the current folder
    // itself. The open dialog below asks for an existing file, and there the list is empty.
    EXPECT_EQ(offered.toStdString(), pics.toStdString()) << "no name in the name field";
    QString openedIn;
    modal.answer([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        openedIn = d->directory().absolutePath();
        EXPECT_TRUE(d->selectedFiles().isEmpty()) << "no name in the name field";
        d->reject();
    });
    workaroundGetOpenFileName(nullptr, QString(), pics + QStringLiteral("/gone"), filter);
    EXPECT_EQ(openedIn, pics);
}

// Where no folder is known, dialogs start on the desktop when there is one, else in the pictures folder,
// else at home.
TEST_F(WorkaroundFileDialogs, TheDesktopFolderFallsBackToPicturesThenHome)
{
    const QString home = QDir::homePath();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Has to come before the two recursive deletions: the test stops here unless both folders lie
    // under the home directory in use.
    ASSERT_TRUE(desktop.startsWith(home) && pictures.startsWith(home)) << "the test's own home";
    QDir(desktop).removeRecursively();
    QDir(pictures).removeRecursively();
    // The folders are recreated from the last choice to the first, so each step shows that the
    // newly existing one takes precedence.
    EXPECT_EQ(vesk::GetQtDesktopPath(), home);
    ASSERT_TRUE(QDir().mkpath(pictures));
    EXPECT_EQ(vesk::GetQtDesktopPath(), pictures);
    ASSERT_TRUE(QDir().mkpath(desktop));
    EXPECT_EQ(vesk::GetQtDesktopPath(), desktop);
}

} // namespace
