#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <lcms2.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/dialog_cms.h"
#include "app/shell/main_window.h"
#include "app/strings/translation.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "tests/app/support/ui_harness.h"
#include "tests/support/icc_profiles.h"
#include "vesk/core/language.h"

using namespace vesk;

namespace {

// Writes the profile to the file and closes it.
bool SaveProfile(cmsHPROFILE p, const QString& path)
{
    if (!p) return false;
    const bool ok = cmsSaveProfileToFile(p, QFile::encodeName(path).constData());
    cmsCloseProfile(p);
    return ok;
}

// An RGB profile written by the colour engine, named by its description.
bool WriteRGBProfile(const QString& path, const char* name, double gamma)
{
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!p) return false;
    test::DescribeProfile(p, name);
    return SaveProfile(p, path);
}

// A small CMYK output profile: CMYK to Lab and back through identity curves and flat colour tables.
bool WriteCMYKProfile(const QString& path, const char* name)
{
    return SaveProfile(test::MakeCmykProfile({.name = name, .version = 4.3}), path);
}

std::vector<uint8_t> Bytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Two RGB profiles and a CMYK one in the user's profile folder before the main window starts, so that its
// start-up lists them.
class ColourManagement : public vesk::test::UiTest
{
protected:
    ColourManagement()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/icc";
        QDir().mkpath(folder);
        pathA = folder + "/kv_test_a.icc";
        pathB = folder + "/kv_test_b.icc";
        written = WriteRGBProfile(pathA, "KV Test A", 2.2) && WriteRGBProfile(pathB, "KV Test B", 1.8) &&
                  WriteCMYKProfile(folder + "/kv_test_c.icc", "KV Test CMYK");
        w = std::make_unique<MainWindow>();
        w->show();
        canvas = w->newCanvas(32, 32, 72, kLayer32Bpp);
        QApplication::processEvents();
    }
    ~ColourManagement() override { AQ()->useMonitorProfile = true; }

    CDovidEngineCMS* cms() const { return canvas->Canvas()->Engine()->CMS(); }

    // The View menu's command with fn answering the dialog.
    void Run(std::function<void(DialogCMS*)> fn)
    {
        modal.answer([fn](QWidget* widget) {
            auto* d = qobject_cast<DialogCMS*>(widget);
            ASSERT_NE(d, nullptr);
            fn(d);
        });
        w->findChild<QAction*>("action_ViewCMSSettings")->trigger();
        EXPECT_EQ(modal.pending(), 0);
    }

    // The user picks item i of a combo box with the keyboard, as it emits activated.
    static void Choose(QComboBox* combo, int i)
    {
        ASSERT_LT(i, combo->count());
        combo->setCurrentIndex(i == 0 ? 1 : i - 1);
        combo->setFocus();
        QTest::keyClick(combo, i == 0 ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), i);
    }
    static int Item(QComboBox* combo, const char* name) { return combo->findText(QString::fromLatin1(name)); }

    struct TState
    {
        std::vector<uint8_t> rgb, cmyk;
        bool enabled, proof, blackPoint, monitor;
        int intent;
        bool operator==(const TState&) const = default;
    };
    TState State() const
    {
        return {cms()->ProfileDataRGB(), cms()->ProfileDataCMYK(), cms()->Enabled(),
                cms()->CMYKSoftProof(),  cms()->BlackPoint(),      cms()->UseMonitorProfile(),
                int(cms()->Intent())};
    }

    QString pathA, pathB;
    bool written = false;
    std::unique_ptr<MainWindow> w;
    WidgetCanvas* canvas = nullptr;
};

TEST_F(ColourManagement, ChangesAreLiveAndCancelPutsEverythingBack)
{
    ASSERT_TRUE(written);
    ASSERT_TRUE(canvas && cms());
    const std::vector<uint8_t> a = Bytes(pathA), b = Bytes(pathB);
    ASSERT_TRUE(cms()->OpenProfileRGB(a.data(), unsigned(a.size())));
    cms()->SetEnabled(true);
    cms()->SetIntent(CDovidEngineCMS::kIntentRelative);
    cms()->SetBlackPoint(true);
    cms()->RefreshTransform();
    const TState before = State();

    Run([&](DialogCMS* d) {
        EXPECT_EQ(d->labelRGB->text(), "KV Test A");
        EXPECT_EQ(d->labelCMYK->text(), "-----");
        EXPECT_EQ(d->comboIntent->currentIndex(), 2);
        EXPECT_TRUE(d->checkEnabled->isChecked() && d->checkEnabled->isEnabled());
        EXPECT_FALSE(d->checkMonitor->isEnabled()); // no display profile on this platform
        const int itemA = Item(d->comboRGB, "KV Test A"), itemB = Item(d->comboRGB, "KV Test B");
        ASSERT_GE(itemA, 2);
        ASSERT_GE(itemB, 2);
        EXPECT_EQ(d->comboRGB->itemText(0), "[ Select RGB Profile ]");

        Choose(d->comboRGB, 0); // the bracketed item
        EXPECT_EQ(cms()->ProfileDataRGB(), a);
        Choose(d->comboRGB, 1); // "-----"
        EXPECT_FALSE(cms()->HasProfileRGB());
        EXPECT_EQ(d->labelRGB->text(), "-----");
        EXPECT_FALSE(d->checkEnabled->isEnabled()); // no working profile, no display transform
        Choose(d->comboRGB, itemB);
        EXPECT_EQ(cms()->ProfileDataRGB(), b);
        EXPECT_EQ(d->labelRGB->text(), "KV Test B");

        // A listed file deleted after start-up is passed over.
        ASSERT_TRUE(QFile::remove(pathA));
        Choose(d->comboRGB, itemA);
        EXPECT_EQ(cms()->ProfileDataRGB(), b);
        EXPECT_EQ(d->labelRGB->text(), "KV Test B");

        Choose(d->comboIntent, 0);
        EXPECT_EQ(cms()->Intent(), CDovidEngineCMS::kIntentPerceptual);
        QTest::keyClick(d->checkBlackPoint, Qt::Key_Space);
        EXPECT_FALSE(cms()->BlackPoint());
        // Soft proofing needs a CMYK profile, and management on.
        EXPECT_FALSE(d->checkProof->isEnabled());
        const int itemC = Item(d->comboCMYK, "KV Test CMYK");
        ASSERT_GE(itemC, 2);
        Choose(d->comboCMYK, itemC);
        EXPECT_EQ(d->labelCMYK->text(), "KV Test CMYK");
        ASSERT_TRUE(d->checkProof->isEnabled());
        QTest::keyClick(d->checkProof, Qt::Key_Space);
        EXPECT_TRUE(cms()->CMYKSoftProof());
        QTest::keyClick(d->checkEnabled, Qt::Key_Space);
        EXPECT_FALSE(cms()->Enabled());
        EXPECT_FALSE(d->checkProof->isEnabled());
        QTest::keyClick(d->checkEnabled, Qt::Key_Space);
        EXPECT_TRUE(d->checkProof->isEnabled());
        QTest::keyClick(d->checkEnabled, Qt::Key_Space);
        d->reject();
    });
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(cms()->CanTransformDisp());
    EXPECT_TRUE(AQ()->useMonitorProfile);

    // A document without a working profile gets none back from the dialog's load.
    cms()->ClearProfileRGB();
    cms()->RefreshTransform();
    const TState empty = State();
    Run([&](DialogCMS* d) {
        Choose(d->comboRGB, Item(d->comboRGB, "KV Test B"));
        EXPECT_TRUE(cms()->HasProfileRGB());
        d->reject();
    });
    EXPECT_EQ(State(), empty);
    EXPECT_FALSE(cms()->HasProfileRGB());
}

TEST_F(ColourManagement, OkKeepsTheChangesAndTheMonitorChoiceForNewCanvases)
{
    ASSERT_TRUE(written);
    ASSERT_TRUE(canvas && cms());
    cms()->SetUseMonitorProfile(false);
    Run([&](DialogCMS* d) {
        EXPECT_FALSE(d->checkMonitor->isChecked());
        Choose(d->comboRGB, Item(d->comboRGB, "KV Test B"));
        d->accept();
    });
    EXPECT_EQ(cms()->ProfileDataRGB(), Bytes(pathB));
    EXPECT_FALSE(AQ()->useMonitorProfile);
    WidgetCanvas* later = w->newCanvas(16, 16, 72, kLayer32Bpp);
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->Canvas()->Engine()->CMS()->UseMonitorProfile());
}

TEST_F(ColourManagement, TheFolderButtonOpensTheUserProfileFolder)
{
    // A window that never reached its delayed start left the marker that opens the data folder.
    urls.clear();
    ASSERT_TRUE(canvas);
    Run([&](DialogCMS* d) {
        QTest::keyClick(d->buttonFolder, Qt::Key_Space);
        d->reject();
    });
    ASSERT_EQ(urls.urls().size(), 1);
    EXPECT_EQ(urls.urls()[0], QUrl::fromLocalFile(AQ()->dataFolder + "icc_profile"));
}

// A fresh machine: no profile of the user's, only what Debian's packages put under /usr/share/color/icc.
// The user picks a working and a CMYK profile there, turns on management and soft proof through the View
// menu and exports a CMYK PSD through the File menu.
class SystemProfiles : public vesk::test::UiTest
{
protected:
    SystemProfiles()
    {
        w = std::make_unique<MainWindow>();
        w->show();
        canvas = w->newCanvas(32, 32, 72, kLayer32Bpp);
        QApplication::processEvents();
    }
    QAction* Item(const char* name)
    {
        // The menu refreshes its items as it opens.
        Q_EMIT w->findChild<QMenu*>("menu_View")->aboutToShow();
        Q_EMIT w->findChild<QMenu*>("menu_File")->aboutToShow();
        return w->findChild<QAction*>(name);
    }
    std::unique_ptr<MainWindow> w;
    WidgetCanvas* canvas = nullptr;
};

TEST_F(SystemProfiles, SoftProofAndCMYKExportWorkWithTheInstalledProfiles)
{
    ASSERT_TRUE(canvas);
    const CColorProfiles& known = AM()->Control()->Profiles();
    bool systemCMYK = false;
    for (const nstring& p : known.cmykPaths)
        systemCMYK |= QString::fromStdWString(p).startsWith("/usr/share/color/icc/");
    ASSERT_TRUE(systemCMYK) << "no CMYK profile under /usr/share/color/icc (./dev installs libgs-common)";
    EXPECT_FALSE(Item("action_ViewCMS")->isEnabled());
    EXPECT_FALSE(Item("action_ViewCMSProof")->isEnabled());

    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogCMS*>(widget);
        ASSERT_NE(d, nullptr);
        d->comboRGB->setCurrentIndex(2);
        Q_EMIT d->comboRGB->activated(2);
        d->comboCMYK->setCurrentIndex(2);
        Q_EMIT d->comboCMYK->activated(2);
        d->accept();
    });
    Item("action_ViewCMSSettings")->trigger();
    CDovidEngineCMS* cms = canvas->Canvas()->Engine()->CMS();
    ASSERT_TRUE(cms->HasProfileRGB() && cms->HasProfileCMYK());

    QAction* manage = Item("action_ViewCMS");
    ASSERT_TRUE(manage->isEnabled());
    if (!manage->isChecked()) manage->trigger();
    EXPECT_TRUE(cms->Enabled());
    QAction* proof = Item("action_ViewCMSProof");
    ASSERT_TRUE(proof->isEnabled());
    proof->trigger();
    EXPECT_TRUE(cms->CMYKSoftProof());
    EXPECT_TRUE(Item("action_ViewCMSProof")->isChecked());

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString out = folder.filePath(QStringLiteral("cmyk.psd"));
    modal.chooseFile(out);
    QAction* exportCMYK = Item("action_FileExportCMYK");
    ASSERT_TRUE(exportCMYK->isEnabled());
    exportCMYK->trigger();
    const std::vector<uint8_t> psd = Bytes(out);
    ASSERT_GE(psd.size(), 26u);
    EXPECT_EQ(std::string(psd.begin(), psd.begin() + 4), "8BPS");
    EXPECT_EQ(psd[12] * 256 + psd[13], 4); // channels
    EXPECT_EQ(psd[24] * 256 + psd[25], 4); // colour mode: CMYK
}

TEST_F(SystemProfiles, WithoutAnyCMYKProfileTheExportSaysHowToGetOne)
{
    ASSERT_TRUE(canvas);
    AM()->Control()->Profiles().ClearProfile();
    Item("action_FileExportCMYK")->trigger();
    ASSERT_EQ(modal.seen().size(), 1u);
    const QString text = modal.seen()[0].text;
    EXPECT_TRUE(text.contains("libgs-common")) << text.toStdString();
    EXPECT_TRUE(text.contains("~/.local/share/icc")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"View\" > \"Color Management Settings\"")) << text.toStdString();
}

// A first start in each interface language, with only the profiles Debian's packages installed: the user
// asks for a CMYK PSD and does what the program's messages say, with the profiles the dialog offers.
class SystemProfilesFresh : public vesk::test::UiTest, public ::testing::WithParamInterface<int>
{
protected:
    SystemProfilesFresh()
    {
        QDir().mkpath(AQ()->dataFolder);
        QSettings(AQ()->dataFolder + "Language.ini", QSettings::IniFormat)
            .setValue("language/index", GetParam());
        Trans()->SetDoTranslate(true);
        Trans()->SetLanguage(NLANG_EN);
        w = std::make_unique<MainWindow>();
        w->show();
        canvas = w->newCanvas(32, 32, 72, kLayer32Bpp);
        QApplication::processEvents();
    }
    ~SystemProfilesFresh() override
    {
        w.reset();
        Trans()->SetDoTranslate(true);
        Trans()->SetLanguage(NLANG_EN);
    }
    // An item of a menu of the menu bar, refreshed as the menu opens.
    QAction* Item(const char* menu, const char* name)
    {
        Q_EMIT w->findChild<QMenu*>(menu)->aboutToShow();
        return w->findChild<QAction*>(name);
    }
    static QString Shown(QString text)
    {
        text = VormelQt::removeMenuShortcut(text);
        text.remove(QLatin1Char('&'));
        if (text.endsWith(QLatin1String("..."))) text.chop(3);
        return text.trimmed();
    }
    // File > Export as CMYK PSD; the text of the warning it gives, or "" when it asked for a file instead.
    QString Export(const QString& out)
    {
        modal.clearSeen();
        modal.answer([out](QWidget* widget) {
            if (auto* files = qobject_cast<QFileDialog*>(widget)) {
                files->selectFile(out);
                static_cast<QDialog*>(files)->accept();
            } else if (auto* box = qobject_cast<QDialog*>(widget)) {
                box->accept();
            }
        });
        QAction* item = Item("menu_File", "action_FileExportCMYK");
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(modal.pending(), 0);
        EXPECT_EQ(modal.seen().size(), 1u);
        if (modal.seen().empty() || modal.seen()[0].className == QLatin1String("QFileDialog"))
            return QString();
        return modal.seen()[0].text;
    }
    std::unique_ptr<MainWindow> w;
    WidgetCanvas* canvas = nullptr;
};

TEST_P(SystemProfilesFresh, TheExportSaysTheWayToACMYKPictureAndTheWayLeadsThere)
{
    ASSERT_TRUE(canvas);
    ASSERT_FALSE(AM()->Control()->Profiles().cmykPaths.empty())
        << "no CMYK profile installed (./dev installs libgs-common)";
    const QString out = data.root() + "/fresh.psd";
    const QString said = Export(out);
    ASSERT_FALSE(said.isEmpty());
    ASSERT_FALSE(QFile::exists(out));
    const QString view = Shown(w->findChild<QMenu*>("menu_View")->title());
    QAction* settings = Item("menu_View", "action_ViewCMSSettings");
    const QString settingsText = Shown(settings->text());
    ASSERT_TRUE(said.contains(view)) << said.toStdString() << " / " << view.toStdString();
    const qsizetype after = said.indexOf(settingsText);
    ASSERT_GE(after, 0) << said.toStdString() << " / " << settingsText.toStdString();
    ASSERT_TRUE(settings->isEnabled());

    // In the dialog: a profile in each box the message names, then its check boxes in the message's order.
    int boxes = 0, ticks = 0;
    modal.answer([&](QWidget* widget) {
        auto* d = qobject_cast<DialogCMS*>(widget);
        ASSERT_NE(d, nullptr);
        for (QGroupBox* group : d->findChildren<QGroupBox*>()) {
            if (!said.contains(group->title(), Qt::CaseSensitive)) continue;
            auto* combo = group->findChild<QComboBox*>();
            ASSERT_NE(combo, nullptr) << group->title().toStdString();
            ASSERT_GT(combo->count(), 2) << "nothing offered under " << group->title().toStdString();
            combo->setCurrentIndex(1);
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Down);
            ++boxes;
        }
        std::vector<std::pair<qsizetype, QCheckBox*>> named;
        for (QCheckBox* box : d->findChildren<QCheckBox*>())
            if (const qsizetype at = said.indexOf(box->text(), after); at > after) named.push_back({at, box});
        std::sort(named.begin(), named.end());
        for (const auto& [at, box] : named) {
            EXPECT_TRUE(box->isEnabled()) << box->text().toStdString();
            QTest::keyClick(box, Qt::Key_Space);
            ++ticks;
        }
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    settings->trigger();
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(ticks, 2);

    auto valid = [&] {
        const std::vector<uint8_t> psd = Bytes(out);
        QFile::remove(out);
        return psd.size() >= 26 && std::string(psd.begin(), psd.begin() + 4) == "8BPS" &&
               psd[12] * 256 + psd[13] == 4 && psd[24] * 256 + psd[25] == 4; // four channels, CMYK
    };
    EXPECT_EQ(Export(out), QString());
    EXPECT_TRUE(valid());

    // Soft proof switched off in the View menu: the message names that menu's item, and it leads back.
    QAction* proof = Item("menu_View", "action_ViewCMSProof");
    ASSERT_TRUE(proof->isEnabled() && proof->isChecked());
    proof->trigger();
    const QString again = Export(out);
    proof = Item("menu_View", "action_ViewCMSProof");
    EXPECT_TRUE(again.contains(view) && again.contains(Shown(proof->text())))
        << again.toStdString() << " / " << Shown(proof->text()).toStdString();
    ASSERT_TRUE(proof->isEnabled() && !proof->isChecked());
    proof->trigger();
    EXPECT_EQ(Export(out), QString());
    EXPECT_TRUE(valid());
}

// The language index of the Help > Language menu: 1 English, 2 to 13 the others.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, SystemProfilesFresh, ::testing::Range(1, 14));

} // namespace
