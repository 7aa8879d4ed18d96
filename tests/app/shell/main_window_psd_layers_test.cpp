// PSD documents of many layers and folders through File > Save As and File > Open: every layer arrives
// with its pixels and in its own folder, and a file of more layers than a document holds opens what fits,
// says how many were left out and opens as Untitled.
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>

#include <string>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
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
