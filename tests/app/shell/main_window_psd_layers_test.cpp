// PSD documents of many layers and folders through File > Save As and File > Open: every layer arrives
// with its pixels and in its own folder, a document on paper as full as a document can be comes back whole
// on its paper, and a file of more layers than a document holds opens what fits, says how many were left
// out and opens as Untitled.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QTabWidget>

#include <string>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/document/dialog_new.h"
#include "app/document/new_standard.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "tests/app/shell/painting_support.h"
#include "tests/app/support/ui_harness.h"
#include "tests/formats/codec/psd_build.h"

using namespace vesk;
using namespace vesk_test;

namespace {

class PsdLayers : public vesk::test::UiTest
{
protected:
    std::vector<QString> Messages() const
    {
        std::vector<QString> out;
        for (const vesk::test::TModalSeen& s : modal.seen())
            if (s.className == QLatin1String("QMessageBox")) out.push_back(s.text);
        return out;
    }
    // File > Open, answering the message the open is expected to show.
    WidgetCanvas* Open(MainWindow& w, const QString& path, bool message)
    {
        modal.clearSeen();
        w.updateMenus();
        EXPECT_TRUE(w.form()->action_FileOpen->isEnabled());
        modal.chooseFile(path);
        if (message) modal.pressButton(QMessageBox::Ok);
        w.form()->action_FileOpen->trigger();
        return w.AC();
    }
};

std::wstring Name(const char* kind, int folder, int child = -1)
{
    std::wstring n = std::wstring(kind, kind + 1) + std::to_wstring(folder);
    return child < 0 ? n : n + L"_" + std::to_wstring(child);
}

TBpp32 Colour(int child)
{
    return TBpp32(7, uint8_t(child / 251), uint8_t(child % 251), 255);
}

// Layer i of a document of folders side by side, each above its `children` layers (bottom first): a child
// belongs to the folder above its block, a folder to the top level.
void ExpectTree(const CDovidEngine& e, int layers, int children)
{
    for (int i = 0; i < layers; ++i) {
        SCOPED_TRACE(i);
        const int f = i / (children + 1), p = i % (children + 1);
        const CDovidLayer* l = e.LayerAt(i);
        ASSERT_NE(l, nullptr);
        if (p == children) {
            EXPECT_TRUE(l->IsFolder());
            EXPECT_EQ(l->Name(), Name("F", f));
            EXPECT_EQ(l->ParentID(), -1);
        } else {
            EXPECT_FALSE(l->IsFolder());
            EXPECT_EQ(l->Name(), Name("L", f, p));
            const CDovidLayer* folder = e.LayerAt(f * (children + 1) + children);
            EXPECT_EQ(l->ParentID(), folder ? folder->ID() : -1);
        }
    }
}

// Documents of our own writer: two folders side by side, and 700 layers in 175 folders (875 layers, with
// their dividers 1,050 records, more than a document holds layers). Each comes back whole, each layer in
// the folder it was saved in, the first and last layer with their pixels, without a word.
TEST_F(PsdLayers, FoldersSideBySideComeBackWhole)
{
    const struct
    {
        int folders, children;
    } cases[] = {{2, 2}, {175, 4}};
    MainWindow w;
    w.resize(900, 700);
    w.show();
    MainWindowForm* ui = w.form();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.folders);
        WidgetCanvas* c = w.newCanvas(64, 48, 350, kLayer32Bpp);
        ASSERT_NE(c, nullptr);
        CDovidEngine* e = c->Canvas()->Engine();
        ASSERT_EQ(e->LayerCount(), 1);
        int child = 0;
        for (int f = 0; f < k.folders; ++f) {
            std::vector<CDovidLayer*> block;
            for (int p = 0; p < k.children; ++p) {
                CDovidLayer* l = f == 0 && p == 0 ? e->LayerAt(0) : e->AddLayer32(false, false);
                ASSERT_NE(l, nullptr);
                l->SetName(Name("L", f, p));
                block.push_back(l);
            }
            CDovidLayer* folder = e->AddLayerFolder(false, false);
            ASSERT_NE(folder, nullptr);
            folder->SetName(Name("F", f));
            for (CDovidLayer* l : block) {
                l->SetParentID(folder->ID());
                for (int y = 2; y < 6; ++y)
                    for (int x = 2; x < 6; ++x)
                        l->Img32().PixelSet(x, y, Colour(child));
                ++child;
            }
        }
        const int layers = k.folders * (k.children + 1);
        ASSERT_EQ(e->LayerCount(), layers);
        e->SetActive(0);

        const QString saved = data.root() + QStringLiteral("/side%1.psd").arg(k.folders);
        modal.clearSeen();
        w.updateMenus();
        ASSERT_TRUE(ui->action_FileSaveAs->isEnabled());
        modal.chooseFile(saved);
        ui->action_FileSaveAs->trigger();
        ASSERT_TRUE(QFile::exists(saved));
        // A copy, so that the open makes a tab of its own instead of finding the saved document's.
        const QString path = data.root() + QStringLiteral("/back%1.psd").arg(k.folders);
        ASSERT_TRUE(QFile::copy(saved, path));

        WidgetCanvas* back = Open(w, path, false);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back, c);
        EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
        const CDovidEngine* b = back->Canvas()->Engine();
        ASSERT_EQ(b->LayerCount(), layers);
        ExpectTree(*b, layers, k.children);
        EXPECT_EQ(b->LayerAt(0)->Img32().PixelGet(3, 3), Colour(0));
        EXPECT_EQ(b->LayerAt(layers - 2)->Img32().PixelGet(5, 5), Colour(child - 1));
        EXPECT_FALSE(b->LayerAt(layers - 2)->Img32().PixelGet(6, 6).a) << "painted where it was painted";
        EXPECT_NE(QString::fromStdWString(b->FileName()), QStringLiteral("Untitled"));
    }
}

// Files of another program with a bottom "BG" record under 1,030 layers: plain white, it is the paper and
// the 1,024 bottom layers above it arrive; of two colours, it is the bottom layer and 1,023 above it arrive.
// Either way the message counts the layers the file holds and the ones left out.
TEST_F(PsdLayers, ABottomBGRecordTakesALayersPlaceOnlyWhenItIsNoPaper)
{
    const int above = 1030, kept = CDovidLayerTable::kMaxLayers;
    MainWindow w;
    w.resize(900, 700);
    w.show();
    for (bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "paper" : "layer");
        TBuildFile f;
        f.width = 64, f.height = 48, f.channels = 3;
        f.merged = std::vector<uint8_t>(64 * 48 * 3, 0);
        TBuildLayer bg;
        bg.bottom = 48, bg.right = 64;
        bg.name = "BG";
        for (int id : {0, 1, 2}) {
            std::vector<uint8_t> white(64 * 48, 255);
            if (!plain && id == 0) white[5] = 40;
            bg.channels.push_back({id, EncodeChannel(white, 64, 48, 1, 1)});
        }
        f.layers.push_back(bg);
        for (int i = 0; i < above; ++i) {
            TBuildLayer l;
            l.bottom = l.right = 8;
            l.name = "L" + std::to_string(i);
            const TBpp32 c = Colour(i);
            for (uint8_t v : {c.r, c.g, c.b})
                l.channels.push_back(
                    {int(l.channels.size()), EncodeChannel(std::vector<uint8_t>(64, v), 8, 8, 1, 1)});
            f.layers.push_back(l);
        }
        const QString path = data.root() + QStringLiteral("/bg_%1.psd").arg(plain);
        WriteFile(path.toStdString(), f.Bytes());

        WidgetCanvas* c = Open(w, path, true);
        ASSERT_NE(c, nullptr);
        const CDovidEngine* e = c->Canvas()->Engine();
        ASSERT_EQ(e->LayerCount(), kept);
        EXPECT_EQ(e->CheckerBG(), !plain);
        const int first = plain ? 0 : 1; // the index of L0
        if (plain) {
            EXPECT_EQ(e->BackgroundColor().Word(), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(e->LayerAt(0)->Name(), L"BG");
            EXPECT_EQ(e->LayerAt(0)->Img32().PixelGet(5, 0), TBpp32(255, 255, 40, 255));
        }
        EXPECT_EQ(e->LayerAt(first)->Name(), L"L0");
        EXPECT_EQ(e->LayerAt(first)->Img32().PixelGet(3, 3), Colour(0));
        const int top = kept - 1 - first; // the last record of those above that arrives
        EXPECT_EQ(e->LayerAt(kept - 1)->Name(), L"L" + std::to_wstring(top));
        EXPECT_EQ(e->LayerAt(kept - 1)->Img32().PixelGet(7, 7), Colour(top));

        const int listed = above + (plain ? 0 : 1);
        const std::vector<QString> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], Trans_StrMain(749).arg(QString::number(kept), QString::number(listed), path,
                                                      QString::number(kept), QString::number(listed - kept)) +
                                   QStringLiteral("\n\n") + Trans_StrMain(750));
    }
}

class PsdPaper : public vesk::test::PaintingWindow
{
};

// File > New on white paper, Layer > Duplicate (Ctrl+J) until the document holds as many layers as it can,
// a stroke on the top layer, Save As PSD and File > Open: the file's paper record takes no layer's place,
// so every layer comes back, the top one with the stroke, on the white paper, without a word.
TEST_F(PsdPaper, AFullDocumentOnPaperComesBackWhole)
{
    const int full = CDovidLayerTable::kMaxLayers;
    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogNew*>(widget);
        ASSERT_NE(d, nullptr);
        d->tabs->setCurrentIndex(0);
        d->standard->setWidth(256);
        d->standard->setHeight(256);
        d->standard->bgCombo->setCurrentIndex(1);
        d->standard->layerCombo->setCurrentIndex(0);
        d->standard->depthCombo->setCurrentIndex(0);
        d->accept();
    });
    ASSERT_TRUE(Choose(ui->action_FileNew));
    modal.clearAnswers();
    canvas = w.AC();
    ASSERT_NE(canvas, nullptr);
    ASSERT_FALSE(Engine()->CheckerBG());
    const TBpp32 paper = Engine()->BackgroundColor();
    // Layer > Duplicate (Ctrl+J), offered while the document has room.
    ASSERT_TRUE(Offered(ui->action_LayerDuplicate));
    for (int i = 1; i < full; ++i)
        ui->action_LayerDuplicate->trigger();
    ASSERT_EQ(Engine()->LayerCount(), full);
    ASSERT_EQ(Engine()->ActiveIndex(), full - 1);
    ASSERT_TRUE(Stroke());
    const CImageTile32& top = Engine()->LayerAt(full - 1)->Img32();
    ASSERT_TRUE(top.SomeTileColored());

    const QString saved = data.root() + QStringLiteral("/paper.psd");
    modal.clearSeen();
    modal.chooseFile(saved);
    ASSERT_TRUE(Choose(ui->action_FileSaveAs));
    ASSERT_TRUE(QFile::exists(saved));
    // A copy, so that the open makes a tab of its own instead of finding the saved document's.
    const QString path = data.root() + QStringLiteral("/back.psd");
    ASSERT_TRUE(QFile::copy(saved, path));
    WidgetCanvas* painted = canvas;
    modal.clearSeen();
    modal.chooseFile(path);
    ASSERT_TRUE(Choose(ui->action_FileOpen));
    std::vector<QString> told;
    for (const vesk::test::TModalSeen& s : modal.seen())
        if (s.className == QLatin1String("QMessageBox")) told.push_back(s.text);
    EXPECT_TRUE(told.empty()) << told.front().toStdString();
    WidgetCanvas* back = w.AC();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, painted);
    const CDovidEngine* b = back->Canvas()->Engine();
    ASSERT_EQ(b->LayerCount(), full);
    EXPECT_FALSE(b->CheckerBG());
    EXPECT_EQ(b->BackgroundColor().Word(), paper.Word());
    EXPECT_NE(QString::fromStdWString(b->FileName()), QStringLiteral("Untitled"));
    // The top layer holds the stroke pixel for pixel; the layers below it hold nothing.
    const CImageTile32& got = b->LayerAt(full - 1)->Img32();
    int differ = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            differ += got.PixelGet(x, y).Word() != top.PixelGet(x, y).Word();
    EXPECT_EQ(differ, 0);
    EXPECT_FALSE(b->LayerAt(0)->Img32().SomeTileColored());
    EXPECT_FALSE(b->LayerAt(full - 2)->Img32().SomeTileColored());
}

// A file whose only record is a plain white "BG" of the whole canvas (a picture of one layer as another
// program writes it) opens through File > Open with that record as its one layer, active; a stroke paints
// on it, and Save As PSD and File > Open bring the one layer back with the stroke.
TEST_F(PsdPaper, AFileOfOnlyAPaperRecordOpensWithThatRecordAsItsLayer)
{
    TBuildFile f;
    f.width = 64, f.height = 48, f.channels = 3;
    f.merged = std::vector<uint8_t>(64 * 48 * 3, 255);
    TBuildLayer bg;
    bg.bottom = 48, bg.right = 64;
    bg.name = "BG";
    for (int id : {0, 1, 2})
        bg.channels.push_back({id, EncodeChannel(std::vector<uint8_t>(64 * 48, 255), 64, 48, 1, 1)});
    f.layers.push_back(bg);
    const QString path = data.root() + QStringLiteral("/bg_only.psd");
    WriteFile(path.toStdString(), f.Bytes());
    const auto told = [this] {
        std::vector<std::string> out;
        for (const vesk::test::TModalSeen& s : modal.seen())
            if (s.className == QLatin1String("QMessageBox")) out.push_back(s.text.toStdString());
        return out;
    };
    const auto notWhite = [](const CImageTile32& img) {
        int n = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                n += img.PixelGet(x, y).Word() != 0xFFFFFFFFu;
        return n;
    };

    modal.clearSeen();
    modal.chooseFile(path);
    ASSERT_TRUE(Choose(ui->action_FileOpen));
    EXPECT_EQ(told(), std::vector<std::string>{});
    canvas = w.AC();
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(Engine()->LayerCount(), 1);
    ASSERT_NE(Engine()->ActiveLayer(), nullptr);
    EXPECT_EQ(Engine()->ActiveIndex(), 0);
    EXPECT_EQ(Engine()->LayerAt(0)->Name(), L"BG");
    EXPECT_EQ(notWhite(Engine()->LayerAt(0)->Img32()), 0);
    ASSERT_TRUE(Stroke(15, 0));
    const CImageTile32& painted = Engine()->LayerAt(0)->Img32();
    const int stroke = notWhite(painted);
    EXPECT_GT(stroke, 0);

    const QString saved = data.root() + QStringLiteral("/bg_saved.psd");
    modal.clearSeen();
    modal.chooseFile(saved);
    // One opaque layer goes into a flat file: its options are taken as offered.
    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<QDialog*>(widget);
        ASSERT_NE(d, nullptr);
        d->accept();
    });
    ASSERT_TRUE(Choose(ui->action_FileSaveAs));
    modal.clearAnswers();
    ASSERT_TRUE(QFile::exists(saved));
    // A copy, so that the open makes a tab of its own instead of finding the saved document's.
    const QString back = data.root() + QStringLiteral("/bg_back.psd");
    ASSERT_TRUE(QFile::copy(saved, back));
    WidgetCanvas* first = canvas;
    modal.clearSeen();
    modal.chooseFile(back);
    ASSERT_TRUE(Choose(ui->action_FileOpen));
    EXPECT_EQ(told(), std::vector<std::string>{});
    ASSERT_NE(w.AC(), first);
    const CDovidEngine* b = w.AC()->Canvas()->Engine();
    ASSERT_EQ(b->LayerCount(), 1);
    EXPECT_EQ(b->ActiveIndex(), 0);
    int differ = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            differ += b->LayerAt(0)->Img32().PixelGet(x, y).Word() != painted.PixelGet(x, y).Word();
    EXPECT_EQ(differ, 0);
}

// 1,100 layers in 220 folders of four (1,320 records): the 1,024 bottom layers arrive with their pixels
// and their folders, the 76 above are left out and said, and the document has no path to be saved over.
TEST_F(PsdLayers, MoreLayersThanADocumentHoldsOpenWhatFits)
{
    const int folders = 220, children = 4, listed = folders * (children + 1);
    const int kept = CDovidLayerTable::kMaxLayers;
    TBuildFile f;
    f.width = 64, f.height = 48, f.channels = 3;
    f.merged = std::vector<uint8_t>(64 * 48 * 3, 0);
    int child = 0;
    for (int k = 0; k < folders; ++k) {
        TBuildLayer divider;
        divider.additional = TBuildLayer::Section(3);
        f.layers.push_back(divider);
        for (int p = 0; p < children; ++p, ++child) {
            TBuildLayer l;
            l.bottom = l.right = 8;
            l.name = "L" + std::to_string(k) + "_" + std::to_string(p);
            const TBpp32 c = Colour(child);
            for (uint8_t v : {c.r, c.g, c.b})
                l.channels.push_back(
                    {int(l.channels.size()), EncodeChannel(std::vector<uint8_t>(64, v), 8, 8, 1, 1)});
            f.layers.push_back(l);
        }
        TBuildLayer folder;
        folder.name = "F" + std::to_string(k);
        folder.additional = TBuildLayer::Section(1);
        f.layers.push_back(folder);
    }
    const QString path = data.root() + QStringLiteral("/many.psd");
    WriteFile(path.toStdString(), f.Bytes());

    MainWindow w;
    w.resize(900, 700);
    w.show();
    WidgetCanvas* c = Open(w, path, true);
    ASSERT_NE(c, nullptr);
    const CDovidEngine* e = c->Canvas()->Engine();
    ASSERT_EQ(e->LayerCount(), kept);
    // Whole folders up to the last one that fits; its children are there, its folder record is not.
    const int whole = kept / (children + 1) * (children + 1);
    ExpectTree(*e, whole, children);
    for (int i = whole; i < kept; ++i) {
        EXPECT_EQ(e->LayerAt(i)->Name(), Name("L", whole / (children + 1), i - whole));
        EXPECT_EQ(e->LayerAt(i)->ParentID(), -1);
    }
    EXPECT_EQ(e->LayerAt(0)->Img32().PixelGet(3, 3), Colour(0));
    const int lastChild = kept / (children + 1) * children + (kept - whole) - 1;
    EXPECT_EQ(e->LayerAt(kept - 1)->Img32().PixelGet(7, 7), Colour(lastChild));

    const std::vector<QString> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Trans_StrMain(749).arg(QString::number(kept), QString::number(listed), path,
                                                  QString::number(kept), QString::number(listed - kept)) +
                               QStringLiteral("\n\n") + Trans_StrMain(750));
    EXPECT_EQ(QString::fromStdWString(e->FileName()), QStringLiteral("Untitled"));
}

} // namespace
