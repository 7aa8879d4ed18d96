/*
 * Runs the new-canvas dialog modally and checks the document it creates and the settings it leaves
 * behind. A test passes a callback that sees the open dialog, picks a tab and its values, and
 * decides between OK and cancel; the fixture queues it, runs the dialog and hands back the canvas.
 * Standard, comic and animation canvases return to the caller, while a template goes to the
 * registered main services and the caller gets null. Settings persist between the runs of one
 * test, which is how restored values are checked.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>

#include <functional>
#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/document/comic_guide_widget.h"
#include "app/document/dialog_new.h"
#include "app/document/new_anime.h"
#include "app/document/new_comic.h"
#include "app/document/new_standard.h"
#include "app/document/new_template.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/widgets/main_services.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "tests/app/support/ui_harness.h"

namespace {

using namespace vesk;

// The main window as the template road sees it: it keeps the canvases it is handed.
class CRecordingMain : public CMainServices
{
public:
    CRecordingMain() { NSetMainServices(this); }
    ~CRecordingMain() override { NSetMainServices(nullptr); }

    QWidget window;
    std::vector<std::unique_ptr<WidgetCanvas>> canvases;
    std::vector<std::wstring> names;

    QWidget* asWidget() override { return &window; }
    WidgetCanvas* AC() override { return nullptr; }
    void dovidUpdate(int) override {}
    bool isMenuForbidden() override { return false; }
    void endFloating(bool) override {}
    void AfterInitChild0(WidgetCanvas* c, const std::wstring& name) override
    {
        // The raw pointer becomes owned here, so nobody else may delete the canvas.
        canvases.emplace_back(c);
        names.push_back(name);
    }
    // As the main window: the same showing, then the document's own auto-save.
    void AfterInitChildNonQvz(WidgetCanvas* c, const std::wstring& name) override
    {
        AfterInitChild0(c, name);
    }
    void AfterUndoRedo() override {}
    void AfterEditLayer() override {}
    void addDebug(const QString&) override {}
    void addBench(const QString&) override {}
    void beginBench() override {}
    void endBench(const QString&, uint64_t&) override {}
};

// Points the application's data folder at the test's own folder and puts the old path back
// afterwards. savedData is initialised before the constructor body overwrites the folder, so it
// holds the original path.
class NewDialog : public vesk::test::UiTest
{
protected:
    NewDialog() : savedData(AQ()->dataFolder), settings(data.root() + "/Config.ini", QSettings::IniFormat)
    {
        AQ()->dataFolder = data.root() + "/";
    }
    ~NewDialog() override { AQ()->dataFolder = savedData; }

    // Runs the dialog; fn sees it open, picks the tab and the values, and says whether to press OK.
    std::unique_ptr<WidgetCanvas> Run(std::function<bool(DialogNew&)> fn, const QString& history = QString(),
                                      int warnings = 0)
    {
        // Queued now and called once the dialog is open, since Execute blocks until it closes. The
        // callback is copied into the answer.
        modal.answer([fn](QWidget* w) {
            auto* d = qobject_cast<DialogNew*>(w);
            if (!d) return;
            if (fn(*d))
                d->accept();
            else
                d->reject();
        });
        // Message boxes are answered in the order queued, so these presses serve the boxes that
        // follow the dialog.
        for (int i = 0; i < warnings; ++i)
            modal.pressButton(QMessageBox::Ok);
        std::unique_ptr<WidgetCanvas> c(DialogNew::Execute(nullptr, &settings, history));
        // An answer left over means that an expected dialog or warning never appeared.
        EXPECT_EQ(modal.pending(), 0);
        return c;
    }
    // The document belongs to the canvas, so the pointer is good just as long as that canvas
    // lives.
    static CDovidEngine* Doc(const std::unique_ptr<WidgetCanvas>& c) { return c->Canvas()->View()->Core(); }

    QString savedData;
    QSettings settings;
};

TEST_F(NewDialog, OpensOnTheStoredTabAndCancelWritesNothing)
{
    Run([](DialogNew& d) {
        EXPECT_EQ(d.tabs->currentIndex(), 0);
        EXPECT_EQ(d.profiles->nameRGB->text(), "-----");
        EXPECT_EQ(d.profiles->nameCMYK->text(), "-----");
        EXPECT_EQ(d.standard->mBG->color.Word(), 0xFFFFFFFFu);
        // Moves to another tab before cancelling, to show that even the tab index is not written.
        d.tabs->setCurrentIndex(2);
        return false;
    });
    settings.sync();
    EXPECT_TRUE(settings.allKeys().isEmpty());

    // The stored index is brought into the range of the tabs, 0 to 3: 7 opens tab 3 and -2 opens
    // tab 0. Cancelling leaves the stored number as it was.
    for (auto [stored, shown] : {std::pair{7, 3}, {-2, 0}, {2, 2}}) {
        settings.setValue("newDialog/tabIndex", stored);
        // The init capture copies the value, because a structured binding cannot be captured by
        // name before C++20.
        Run([shown = shown](DialogNew& d) {
            EXPECT_EQ(d.tabs->currentIndex(), shown);
            return false;
        });
        EXPECT_EQ(settings.value("newDialog/tabIndex").toInt(), stored);
    }
}

TEST_F(NewDialog, StandardCanvasTakesTheTabsChoices)
{
    const struct
    {
        int layer, lc;
        TLayerType kind;
    } kinds[] = {{1, 0, kLayer8Bpp}, {1, 1, kLayer16Bpp}, {0, 0, kLayer32Bpp}, {0, 1, kLayer64Bpp}};
    for (const auto& k : kinds)
        EXPECT_EQ(DialogNew::LayerKind(k.layer, k.lc), int(k.kind));
    // Grey with 16 bits asked gives 8-bit grey: the depth box counts only for colour.
    EXPECT_EQ(DialogNew::LayerKind(1, 0), int(kLayer8Bpp));

    // The components 10, 20 and 0x1FF come out as 0A, 14 and FF under a full alpha, so an
    // oversized stored value still gives a valid colour.
    settings.setValue("newDialog/bgColorR", 10);
    settings.setValue("newDialog/bgColorG", 20);
    settings.setValue("newDialog/bgColorB", 0x1FF);
    const QString history = data.root() + "/NewHistory.ini";
    auto c = Run(
        [](DialogNew& d) {
            EXPECT_EQ(d.standard->mBG->color.Word(), 0xFF0A14FFu);
            d.standard->setWidth(640);
            d.standard->setHeight(30000);
            d.standard->layerCombo->setCurrentIndex(0);
            d.standard->depthCombo->setCurrentIndex(1);
            return true;
        },
        history);
    ASSERT_TRUE(c);
    CDovidEngine* doc = Doc(c);
    EXPECT_EQ(doc->Width(), 640);
    // The height of 30000 is cut to 20000, and the setting below holds the cut value too.
    EXPECT_EQ(doc->Height(), 20000);
    EXPECT_EQ(doc->LayerAt(0)->Type(), kLayer64Bpp);
    EXPECT_TRUE(doc->CheckerBG());
    EXPECT_EQ(settings.value("newDialog/height").toInt(), 20000);
    EXPECT_EQ(settings.value("newDialog/lc").toInt(), 1);
    // Transparent: the stored colour stays for the swatch of the next run.
    EXPECT_EQ(settings.value("newDialog/bgColorR").toInt(), 10);
    // OK writes the keys of the tab in use, so nothing of the animation or comic tab appears.
    EXPECT_EQ(settings.value("newDialog/tabIndex").toInt(), 0);
    EXPECT_FALSE(settings.contains("newDialog/animeWidth"));
    EXPECT_FALSE(settings.contains("newDialog/comicDpi"));
    // The run was given a history file, and the new canvas is recorded there under entry 0.
    QSettings h(history, QSettings::IniFormat);
    EXPECT_EQ(h.value("0/width").toDouble(), 640.0);

    // The second run starts from what the first one saved. Assigning its result also destroys the
    // first canvas, so doc must not be used after this.
    c = Run([](DialogNew& d) {
        EXPECT_EQ(d.standard->getWidth(), 640);
        // Index 1 picks a solid background: the checkerboard goes off and the swatch colour
        // reaches the document.
        d.standard->bgCombo->setCurrentIndex(1);
        return true;
    });
    ASSERT_TRUE(c);
    EXPECT_FALSE(Doc(c)->CheckerBG());
    EXPECT_EQ(Doc(c)->BackgroundColor().Word(), 0xFF0A14FFu);
    EXPECT_EQ(settings.value("newDialog/bgColorB").toInt(), 255);
}

TEST_F(NewDialog, ComicPageIsCappedAndKeepsItsGuideSettings)
{
    auto c = Run([](DialogNew& d) {
        d.tabs->setCurrentIndex(1);
        WidgetComicGuide* g = d.comic->guide;
        // The units are set to pixels before the texts, so the numbers are taken as pixels.
        g->outerWidthUnit->setCurrentIndex(0);
        g->outerHeightUnit->setCurrentIndex(0);
        g->outerWidthEdit->setText("30000");
        g->outerHeightEdit->setText("40000");
        return true;
    });
    ASSERT_TRUE(c);
    // Both sides are cut to 20000 in the document, while the setting keeps the text as typed,
    // "30000".
    EXPECT_EQ(Doc(c)->Width(), 20000);
    EXPECT_EQ(Doc(c)->Height(), 20000);
    EXPECT_TRUE(Doc(c)->comicGuide.inUse);
    EXPECT_EQ(settings.value("newDialog/comicOuterWidth").toString(), "30000");
    EXPECT_EQ(settings.value("newDialog/comicBgIndex").toInt(), 0);
    EXPECT_FALSE(settings.contains("newDialog/width"));
}

TEST_F(NewDialog, AnimationFramesWithAndWithoutFolders)
{
    auto c = Run([](DialogNew& d) {
        d.tabs->setCurrentIndex(2);
        d.anime->setFrame(1);
        d.anime->setFps(24);
        return true;
    });
    ASSERT_TRUE(c);
    CDovidEngine* doc = Doc(c);
    // One frame with folders makes two layers, the folder and the layer inside it.
    ASSERT_EQ(doc->LayerCount(), 2);
    CDovidLayer* folder = nullptr;
    CDovidLayer* layer = nullptr;
    // The conditional picks which pointer to assign, so the test does not depend on the order of
    // the two layers.
    for (int i = 0; i < 2; ++i)
        (doc->LayerAt(i)->Type() == kLayerFolder ? folder : layer) = doc->LayerAt(i);
    ASSERT_TRUE(folder && layer);
    EXPECT_EQ(folder->Name(), L"Frame 1");
    EXPECT_EQ(layer->Name(), L"Layer");
    EXPECT_EQ(layer->ParentID(), folder->ID());
    EXPECT_TRUE(doc->Animation()->Enabled());
    EXPECT_EQ(doc->Animation()->Fps(), 24);
    EXPECT_EQ(doc->ActiveIndex(), 0);

    c = Run([](DialogNew& d) {
        EXPECT_EQ(d.anime->getFps(), 24);
        d.anime->setFrame(8);
        d.anime->folderCheck->setChecked(false);
        return true;
    });
    ASSERT_TRUE(c);
    // The previous document went away with its canvas, so the pointer has to be fetched again.
    doc = Doc(c);
    // Without folders a frame is a single layer, so 8 frames make 8 layers.
    ASSERT_EQ(doc->LayerCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(doc->LayerAt(i)->Type(), kLayerFolder);
    EXPECT_EQ(settings.value("newDialog/animeFrame").toInt(), 8);
    Run([](DialogNew& d) {
        EXPECT_EQ(d.anime->getFrameNum(), 8);
        return false;
    });
}

TEST_F(NewDialog, TemplateOpensAsAnUntitledCopy)
{
    CRecordingMain main;
    // An empty folder: the folder itself is asked for, which is no file.
    EXPECT_FALSE(Run(
        [](DialogNew& d) {
            d.tabs->setCurrentIndex(3);
            return true;
        },
        QString(), 1));
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_TRUE(modal.seen().back().text.startsWith("File does not exist\n\n"));
    EXPECT_TRUE(main.canvases.empty());
    // With no file to select, the list has no current entry and -1 is stored.
    EXPECT_EQ(settings.value("newDialog/templateIndex").toInt(), -1);

    const QString folder = WidgetNewFile::TemplateFolder();
    QDir().mkpath(folder);
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(0xFF336699);
    ASSERT_TRUE(picture.save(folder + "a.png"));
    // The bytes are kept to show at the end that opening the template left its file untouched.
    const QByteArray before = [&] {
        QFile f(folder + "a.png");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Null is the expected result even on success, because the canvas went to the main services
    // instead.
    EXPECT_FALSE(Run([](DialogNew& d) {
        d.tabs->setCurrentIndex(3);
        return true;
    }));
    ASSERT_EQ(main.canvases.size(), 1u);
    // The copy does not carry the template's name, so it is not tied to a.png.
    EXPECT_EQ(main.canvases[0]->Canvas()->Engine()->FileName(), L"Untitled");
    EXPECT_EQ(main.canvases[0]->Canvas()->View()->Core()->Width(), 30);
    EXPECT_EQ(settings.value("newDialog/templateIndex").toInt(), 0);
    QFile f(folder + "a.png");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

} // namespace
