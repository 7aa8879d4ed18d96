/*
 * Checks the tab that starts a document from a template picture and the chooser for colour
 * profiles. The template tests fill a folder under a redirected data folder and read the combo box
 * back. The profile tests write small ICC files made with lcms2, register them or set their paths
 * directly, and follow a path through the chooser to its label and into a CDovidEngineCMS. The
 * data folder and the profile list are global, so the fixture redirects and clears them around
 * each test.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <lcms2.h>

#include "app/document/new_template.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine_cms.h"
#include "tests/app/support/ui_harness.h"

namespace {

using namespace vesk;

// Builds a valid sRGB profile that differs only in its description, the name the chooser shows.
// cmsWriteTag() keeps its own copy, so the text object can be freed right after it.
QByteArray RGBProfile(const char* description)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    // The first save has no buffer and only reports the size in n; the second fills an array of
    // that size.
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(h, nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(h, bytes.data(), &n);
    cmsCloseProfile(h);
    return bytes;
}

// A failed ASSERT here leaves only this helper, not the calling test. The file is closed, and so
// flushed, when f goes out of scope.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void Pick(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// The old data folder is saved in the initialiser list, before the constructor body overwrites it.
// Profiles are cleared on both sides so that entries from one test do not shift the combo rows of
// another.
class NewTemplate : public vesk::test::UiTest
{
protected:
    NewTemplate() : savedData(AQ()->dataFolder)
    {
        AQ()->dataFolder = data.root() + "/";
        AM()->Control()->Profiles().ClearProfile();
    }
    ~NewTemplate() override
    {
        AQ()->dataFolder = savedData;
        AM()->Control()->Profiles().ClearProfile();
    }
    QString savedData;
};

TEST_F(NewTemplate, ListsThePicturesOfTheTemplateFolderByName)
{
    {
        WidgetNewFile empty(nullptr);
        EXPECT_EQ(empty.fileCombo->count(), 0); // no folder yet
    }
    const QString folder = WidgetNewFile::TemplateFolder();
    ASSERT_TRUE(folder.endsWith("/new_template/"));
    // A folder with a picture's name, which must not be listed. The call also creates the template
    // folder itself.
    QDir().mkpath(folder + "sub.png");
    for (const char* name : {"c.txt", "B.psd", "a.png", ".hidden.png"})
        Write(folder + name, "x");
    // Files are chosen by name alone, since their content "x" is no picture. The order ignores
    // case: by character code "B.psd" would come before "a.png".
    WidgetNewFile tab(nullptr);
    QStringList items;
    for (int i = 0; i < tab.fileCombo->count(); ++i)
        items << tab.fileCombo->itemText(i);
    EXPECT_EQ(items, QStringList({"a.png", "B.psd"}));

    QTest::mouseClick(tab.folderButton, Qt::LeftButton);
    ASSERT_EQ(urls.urls().size(), 1);
    EXPECT_EQ(urls.urls()[0], QUrl::fromLocalFile(folder));
}

// Row 0 is a header, row 1 means no profile, and the known profiles follow. A name of 30
// characters is shown with "..." after it, one of 29 is shown as it is. The item data and the
// tooltip keep the plain name, which setRGBCurrentIndex() can look up.
TEST_F(NewTemplate, ProfileChooserShowsCheckedNamesOnly)
{
    const QString p30 = data.root() + "/p30.icc", p29 = data.root() + "/p29.icc";
    const char* name30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    const char* name29 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012";
    Write(p30, RGBProfile(name30));
    Write(p29, RGBProfile(name29));
    AM()->Control()->Profiles().AddProfile(p30.toStdWString());
    AM()->Control()->Profiles().AddProfile(p29.toStdWString());

    WidgetSelectColorProfile chooser(nullptr);
    EXPECT_EQ(chooser.nameRGB->text(), "-----");
    EXPECT_EQ(chooser.nameCMYK->text(), "-----");
    ASSERT_EQ(chooser.comboRGB->count(), 4);
    EXPECT_EQ(chooser.comboRGB->itemText(2), QString(name30) + "...");
    EXPECT_EQ(chooser.comboRGB->itemText(3), QString(name29));
    EXPECT_EQ(chooser.comboRGB->itemData(2).toString(), QString(name30));
    EXPECT_FALSE(chooser.isChooseable()); // no CMYK profile known

    QSignalSpy changed(&chooser, &WidgetSelectColorProfile::selectionChangedRGB);
    Pick(chooser.comboRGB, 2);
    EXPECT_EQ(chooser.pathRGB, p30);
    EXPECT_EQ(chooser.nameRGB->text(), QString(name30) + "...");
    EXPECT_EQ(chooser.nameRGB->toolTip(), QString(name30));
    Pick(chooser.comboRGB, 0); // the header changes nothing
    EXPECT_EQ(chooser.pathRGB, p30);
    // Picking the header still sends the signal, although the path stays the same: two picks, two
    // signals.
    EXPECT_EQ(changed.count(), 2);

    CDovidEngineCMS cms;
    chooser.ApplyProfile(&cms);
    EXPECT_TRUE(cms.HasProfileRGB());

    Pick(chooser.comboRGB, 1);
    EXPECT_TRUE(chooser.pathRGB.isEmpty());
    EXPECT_EQ(chooser.nameRGB->text(), "-----");

    chooser.setRGBCurrentIndex(name29);
    EXPECT_EQ(chooser.pathRGB, p29);
    // An unknown name leaves the selection where it was instead of clearing it.
    chooser.setRGBCurrentIndex("abcdefghijklmnopqrstuvwxyz012"); // names compare case-sensitively
    EXPECT_EQ(chooser.pathRGB, p29);
}

// A label shows a name only if the file opens as a profile of the right colour space. Otherwise it
// shows dashes, but the path is kept, even for a file that does not exist.
TEST_F(NewTemplate, UnusableProfileFilesShowNoName)
{
    const QString rgb = data.root() + "/rgb.icc", cut = data.root() + "/cut.icc";
    const QByteArray bytes = RGBProfile("Plain RGB");
    Write(rgb, bytes);
    Write(cut, bytes.left(bytes.size() / 2));

    WidgetSelectColorProfile chooser(nullptr);
    chooser.pathRGB = rgb;
    chooser.pathCMYK = rgb; // an RGB profile where a CMYK one belongs
    chooser.updateProfileLabel();
    EXPECT_EQ(chooser.nameRGB->text(), "Plain RGB");
    EXPECT_EQ(chooser.nameCMYK->text(), "-----");

    chooser.pathRGB = cut;
    chooser.updateProfileLabel();
    EXPECT_EQ(chooser.nameRGB->text(), "-----");
    CDovidEngineCMS cms;
    // With the CMYK path empty, the cut file is the only profile ApplyProfile() could set.
    chooser.pathCMYK.clear();
    chooser.ApplyProfile(&cms);
    EXPECT_FALSE(cms.HasProfileRGB());

    chooser.pathRGB = data.root() + "/gone.icc";
    chooser.updateProfileLabel();
    EXPECT_EQ(chooser.nameRGB->text(), "-----");
    EXPECT_EQ(chooser.pathRGB, data.root() + "/gone.icc");
}

} // namespace
