// The environment dialog through the File menu of the real main window, walking its table of rows: each
// row fills from where its setting lives and writes back there, and the values reach "Config.ini".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/panels/layer_list.h"
#include "app/settings/dialog_env.h"
#include "app/shell/main_window.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "platform/keystate/keystate.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class EnvSettings : public vesk::test::UiTest
{
protected:
    EnvSettings() { Start(); }
    ~EnvSettings() override
    {
        // The engine, the glue, the toolkit and the web client outlive the window: put them back.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].set(start[i]);
        w.reset();
        AQ()->closing = false;
        QFile::remove(ConfigPath());
    }

    void Start()
    {
        w = std::make_unique<MainWindow>();
        w->show();
        rows = NEnvRows();
        if (start.empty()) start = Snapshot();
    }
    std::vector<QVariant> Snapshot() const
    {
        std::vector<QVariant> out;
        for (const TEnvRow& row : rows)
            out.push_back(row.get());
        return out;
    }
    static QString ConfigPath() { return AQ()->dataFolder + "Config.ini"; }

    // The File menu's command with fn answering the dialog; OK when fn returns true, else Cancel.
    void Run(std::function<bool(DialogEnv*)> fn, bool restartBox = false)
    {
        modal.answer([fn](QWidget* widget) {
            auto* d = qobject_cast<DialogEnv*>(widget);
            ASSERT_NE(d, nullptr);
            fn(d) ? d->accept() : d->reject();
        });
        if (restartBox) modal.pressButton(QMessageBox::Ok);
        modal.clearSeen();
        w->findChild<QAction*>("action_FileEnv")->trigger();
        EXPECT_EQ(modal.pending(), 0);
    }
    // Types a text into the row's line edit or editable combo box.
    static void Type(QWidget* c, const QString& text)
    {
        QLineEdit* edit = qobject_cast<QLineEdit*>(c);
        if (auto* combo = qobject_cast<QComboBox*>(c)) edit = combo->lineEdit();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // Two values per row: a first one unlike what a control shows when it is built, and a second.
    static QVariant First(const TEnvRow& row)
    {
        switch (row.control) {
        case TEnvControl::Check:
            return true;
        case TEnvControl::Combo:
            return int(row.items.size()) - 1;
        case TEnvControl::Slider:
            return 150;
        case TEnvControl::Line:
            return QStringLiteral("thumbs");
        case TEnvControl::EditCombo:
            return QStringLiteral("1024");
        }
        return {};
    }
    static QVariant Second(const TEnvRow& row)
    {
        switch (row.control) {
        case TEnvControl::Check:
            return false;
        case TEnvControl::Combo:
            return 0;
        case TEnvControl::Slider:
            return 40;
        case TEnvControl::Line:
            return QStringLiteral("other");
        case TEnvControl::EditCombo:
            return QStringLiteral("256");
        }
        return {};
    }

    std::unique_ptr<MainWindow> w;
    std::vector<TEnvRow> rows;
    std::vector<QVariant> start;
};

TEST_F(EnvSettings, EveryRowFillsFromItsStoreAndWritesBackOnOk)
{
    ASSERT_GE(rows.size(), 30u);
    for (const TEnvRow& row : rows)
        row.set(First(row));
    Run(
        [&](DialogEnv* d) {
            EXPECT_EQ(d->tabs->count(), 3);
            EXPECT_EQ(d->controls.size(), rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(d->value(i), First(rows[i])) << i << " " << (rows[i].key ? rows[i].key : "");
                d->setValue(i, Second(rows[i]));
            }
            return true;
        },
        true);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].get(), Second(rows[i])) << i << " " << (rows[i].key ? rows[i].key : "");
}

TEST_F(EnvSettings, CancelLeavesEveryStore)
{
    const std::vector<QVariant> before = Snapshot();
    Run([&](DialogEnv* d) {
        for (size_t i = 0; i < rows.size(); ++i)
            d->setValue(i, d->value(i) == First(rows[i]) ? Second(rows[i]) : First(rows[i]));
        return false;
    });
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(modal.seen().size(), 1u); // no restart box either
}

TEST_F(EnvSettings, StoredNumbersAndTypedTextsAsTheyAreKept)
{
    // A rotation step the combo box does not offer shows as 90 and is kept as 90.
    AM()->System()->rotateStep = 20;
    Run([](DialogEnv* d) {
        EXPECT_EQ(static_cast<QComboBox*>(d->control("env/rotate"))->currentText(), "90");
        return true;
    });
    EXPECT_EQ(AM()->System()->rotateStep, 90);

    const struct
    {
        const char* typed;
        int kept;
    } sides[] = {{"abc", 16}, {"8", 16}, {"9000", 8192}, {"16", 16}, {"8192", 8192}, {"700", 700}};
    for (const auto& s : sides) {
        Run([&](DialogEnv* d) {
            QTest::keyClick(d->thumbCheck, Qt::Key_Space);
            if (!d->thumbCheck->isChecked()) QTest::keyClick(d->thumbCheck, Qt::Key_Space);
            EXPECT_TRUE(d->control("env/autoThumbMax")->isEnabled());
            Type(d->control("env/autoThumbMax"), QString::fromLatin1(s.typed));
            Type(d->control("env/autoThumbFolder"), QString());
            return true;
        });
        EXPECT_EQ(w->envValue("env/autoThumbMax").toInt(), s.kept) << s.typed;
        EXPECT_EQ(w->envValue("env/autoThumbFolder").toString(), "_thumb_");
        EXPECT_TRUE(w->envValue("env/autoThumb").toBool());
    }

    // The undo buffer and the layer list's zoom take effect on OK.
    Run([](DialogEnv* d) {
        static_cast<QComboBox*>(d->control("env/undoCutIndex"))->setCurrentIndex(3);
        static_cast<QComboBox*>(d->control("env/layerUIMagIndex"))->setCurrentIndex(2);
        auto* slider = static_cast<QSlider*>(d->control("env/wheelSmoothSens"));
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);
        EXPECT_EQ(d->sensitivityLabel->text(), "200 %");
        QTest::keyClick(d->thumbCheck, Qt::Key_Space);
        EXPECT_FALSE(d->control("env/autoThumbFolder")->isEnabled());
        return true;
    });
    EXPECT_EQ(CDovidUndo::g_cutSize.load(), int64_t(512) << 20);
    EXPECT_EQ(CDovidViewLayer::g_mag, 1.5);
    EXPECT_EQ(AM()->System()->wheelSmoothSens, 200);
}

TEST_F(EnvSettings, OnlyAChangedRoundingPolicyAsksForARestart)
{
    const auto policy = QGuiApplication::highDpiScaleFactorRoundingPolicy();
    Run([](DialogEnv* d) {
        auto* combo = static_cast<QComboBox*>(d->control(""));
        combo->setCurrentIndex(combo->currentIndex());
        return true;
    });
    EXPECT_EQ(modal.seen().size(), 1u);
    Run(
        [](DialogEnv* d) {
            static_cast<QComboBox*>(d->control(""))->setCurrentIndex(1);
            return true;
        },
        true);
    EXPECT_EQ(QGuiApplication::highDpiScaleFactorRoundingPolicy(),
              Qt::HighDpiScaleFactorRoundingPolicy::Ceil);
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen()[1].text,
              "Please restart the application to apply the UI scaling rounding policy change.");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(policy);
}

TEST_F(EnvSettings, OnlyAChangeOfHandReloadsTheCanvasCursors)
{
    WidgetCanvas* a = w->newCanvas(32, 32, 72, kLayer32Bpp);
    WidgetCanvas* b = w->newCanvas(32, 32, 72, kLayer32Bpp);
    ASSERT_TRUE(a && b);
    const int loadsA = a->cursorLoads(), loadsB = b->cursorLoads();
    Run([](DialogEnv* d) {
        auto* wheel = static_cast<QCheckBox*>(d->control("env/wheel"));
        QTest::keyClick(wheel, Qt::Key_Space);
        return true;
    });
    EXPECT_EQ(a->cursorLoads(), loadsA);
    EXPECT_EQ(b->cursorLoads(), loadsB);
    Run([](DialogEnv* d) {
        auto* hand = static_cast<QComboBox*>(d->control("env/rightHanded"));
        hand->setCurrentIndex(1 - hand->currentIndex());
        return true;
    });
    EXPECT_EQ(a->cursorLoads(), loadsA + 1);
    EXPECT_EQ(b->cursorLoads(), loadsB + 1);
}

// What OK stored is written at exit and read by the next start, for every row with a key; a stored
// sensitivity below the slider's range starts at its bottom.
TEST_F(EnvSettings, ValuesComeBackThroughTheConfigurationFile)
{
    Run([&](DialogEnv* d) {
        for (size_t i = 0; i < rows.size(); ++i)
            d->setValue(i, First(rows[i]));
        return true;
    });
    const std::vector<QVariant> chosen = Snapshot();
    ASSERT_TRUE(w->close());
    w.reset();
    AQ()->closing = false;
    {
        QSettings s(ConfigPath(), QSettings::IniFormat);
        EXPECT_EQ(s.value("env/rotate").toInt(), 15);
        EXPECT_EQ(s.value("env/webViewDomain").toString(), VormelNet::WebViewDomain(1));
        EXPECT_EQ(s.value("env/autoThumbFolder").toString(), "thumbs");
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key) rows[i].set(Second(rows[i]));
    Start();
    const std::vector<QVariant> read = Snapshot();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key) {
            EXPECT_EQ(read[i], chosen[i]) << rows[i].key;
        }

    ASSERT_TRUE(w->close());
    w.reset();
    AQ()->closing = false;
    QSettings(ConfigPath(), QSettings::IniFormat).setValue("env/wheelSmoothSens", 10);
    Start();
    EXPECT_EQ(AM()->System()->wheelSmoothSens, 30);
    Run([](DialogEnv* d) {
        EXPECT_EQ(static_cast<QSlider*>(d->control("env/wheelSmoothSens"))->value(), 30);
        return false;
    });
}

// The title of a canvas's window, as its sub-window shows it.
QString TitleOf(WidgetCanvas* c)
{
    for (QWidget* p = c; p; p = p->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) return sub->windowTitle();
    return QString();
}

// The document's memory at the end of a title, as the memory switch shows it.
bool ShowsMemory(WidgetCanvas* c)
{
    static const QRegularExpression figure(QStringLiteral(" \\[[0-9.]+ (B|KB|MB|GB)\\]$"));
    return figure.match(TitleOf(c)).hasMatch();
}

// "Display memory usage on the canvas tab" is on at the first start and shows the document's memory in
// the title of every canvas; OK hides or shows it in every title at once, and the next start keeps it.
TEST_F(EnvSettings, TheMemorySwitchShowsAndHidesTheFigureInEveryCanvasTitle)
{
    WidgetCanvas* a = w->newCanvas(300, 200, 72, kLayer32Bpp);
    WidgetCanvas* b = w->newCanvas(64, 64, 72, kLayer32Bpp);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(ShowsMemory(a)) << TitleOf(a).toStdString();
    EXPECT_TRUE(ShowsMemory(b)) << TitleOf(b).toStdString();
    const auto flip = [this](bool shown) {
        Run([shown](DialogEnv* d) {
            auto* check = static_cast<QCheckBox*>(d->control("env/showCanvasUsingMemory"));
            EXPECT_EQ(check->isChecked(), shown);
            QTest::keyClick(check, Qt::Key_Space);
            return true;
        });
    };
    flip(true);
    EXPECT_FALSE(ShowsMemory(a)) << TitleOf(a).toStdString();
    EXPECT_FALSE(ShowsMemory(b)) << TitleOf(b).toStdString();

    ASSERT_TRUE(w->close());
    w.reset();
    AQ()->closing = false;
    Start();
    WidgetCanvas* c = w->newCanvas(64, 64, 72, kLayer32Bpp);
    ASSERT_TRUE(c);
    EXPECT_FALSE(ShowsMemory(c)) << TitleOf(c).toStdString();
    flip(false);
    EXPECT_TRUE(ShowsMemory(c)) << TitleOf(c).toStdString();
}

// "Sensitivity of Wheel Operation" is how far part of a wheel notch zooms the canvas while smooth scaling
// is on: half a notch grows the zoom by half the sensitivity.
TEST_F(EnvSettings, TheWheelSensitivitySetsHowFarSmoothScalingZooms)
{
    WidgetCanvas* c = w->newCanvas(400, 300, 72, kLayer32Bpp);
    ASSERT_TRUE(c);
    const struct
    {
        Qt::Key key;
        int pageUps;
        int sensitivity;
        double factor;
    } cases[] = {{Qt::Key_End, 0, 200, 2.0}, {Qt::Key_Home, 0, 30, 1.15}, {Qt::Key_Home, 7, 100, 1.5}};
    for (const auto& k : cases) {
        Run([&](DialogEnv* d) {
            auto* smooth = static_cast<QCheckBox*>(d->control("env/wheelSmooth"));
            if (!smooth->isChecked()) QTest::keyClick(smooth, Qt::Key_Space);
            auto* slider = static_cast<QSlider*>(d->control("env/wheelSmoothSens"));
            slider->setFocus();
            QTest::keyClick(slider, k.key);
            for (int i = 0; i < k.pageUps; ++i)
                QTest::keyClick(slider, Qt::Key_PageUp);
            EXPECT_EQ(d->sensitivityLabel->text(), QString::number(k.sensitivity) + " %");
            return true;
        });
        const double before = c->Canvas()->View()->Info()->Zoom();
        QWheelEvent wheel(QPointF(100, 100), QPointF(c->mapToGlobal(QPoint(100, 100))), QPoint(),
                          QPoint(0, -60), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c, &wheel);
        EXPECT_NEAR(c->Canvas()->View()->Info()->Zoom() / before, k.factor, 1e-9) << k.sensitivity;
    }
}

} // namespace

// The deselect key is named as the keyboard names it: Ctrl and Alt on Linux, command and option only where
// texts name the keys as a Mac keyboard does; the choice stores the same setting either way.
TEST_F(EnvSettings, TheDeselectKeyIsNamedAsTheKeyboardNamesIt)
{
    const bool mac = kv::NMacKeyNames();
    const struct
    {
        bool macKeys;
        const char* first;
        const char* second;
    } cases[] = {
        {false, "Hold down the \"Ctrl\" key to deselect", "Hold down the \"Alt\" key to deselect"},
        {true, "Hold down the \"command\" key to deselect", "Hold down the \"option\" key to deselect"}};
    for (const auto& c : cases) {
        kv::NSetMacKeyNames(c.macKeys);
        Run([&](DialogEnv* d) {
            auto* combo = static_cast<QComboBox*>(d->control("env/selectSubAlt"));
            EXPECT_EQ(combo->count(), 2);
            EXPECT_EQ(combo->itemText(0), QString::fromLatin1(c.first));
            EXPECT_EQ(combo->itemText(1), QString::fromLatin1(c.second));
            combo->setCurrentIndex(1);
            return true;
        });
        EXPECT_TRUE(CDovid::SelectSubAlt()) << c.macKeys;
        Run([&](DialogEnv* d) {
            static_cast<QComboBox*>(d->control("env/selectSubAlt"))->setCurrentIndex(0);
            return true;
        });
        EXPECT_FALSE(CDovid::SelectSubAlt()) << c.macKeys;
    }
    kv::NSetMacKeyNames(mac);
}
