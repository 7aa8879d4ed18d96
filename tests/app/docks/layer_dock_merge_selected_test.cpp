// Merge Selected as a user reaches it: rows picked in the layer list with a click and Ctrl+clicks, then the
// list's right-click menu, refreshed as it opens, offering the command. Each selection mixes layers and
// folders (empty and full, nested, pass-through and normal, a closed folder) inside and across folders;
// the merged layer must land in the folder whose contents surround it, every folder must still stand
// directly above all it holds, the canvas must show what it showed before, and Edit > Undo and Edit > Redo
// must give back each side.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <cwchar>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/main_window_form.h"
#include "engine/document/layer_table.h"
#include "platform/keystate/keystate.h"
#include "tests/app/docks/layer_dock_fixture.h"
#include "tests/engine/support/paint.h"
#include "vesk/core/key_state.h"

using namespace vesk;

namespace {

// The document, bottom first. Each painted layer has its own opaque square, apart from every other one.
struct TRow
{
    const wchar_t* name;
    const wchar_t* parent; // null at the top level
    bool folder = false;
    bool passThrough = true;
    bool open = true;
};
const TRow kTree[] = {
    {L"Base", nullptr},
    {L"Under", L"Folder"},
    {L"Low", L"Folder1", true}, // empty
    {L"Ink", L"Folder1"},
    {L"Empty", L"Folder1", true}, // empty
    {L"Folder1", L"Folder", true},
    {L"Side", L"Folder"},
    {L"ShutInk", L"Shut"},
    {L"ShutInk2", L"Shut"},
    {L"Shut", L"Folder", true, false, false}, // normal mode, closed
    {L"Folder", nullptr, true},
    {L"Top", nullptr},
};

struct TCase
{
    const char* what;
    std::vector<const wchar_t*> rows; // the first clicked, the others Ctrl+clicked
    const wchar_t* parent;            // of the merged layer; null at the top level
    const wchar_t* close = nullptr;   // a folder closed with its row's folder button once the rows are picked
};

class LayerDockMergeSelected : public test::LayerDock
{
protected:
    LayerDockMergeSelected() : LayerDock(0) { ui = w.form(); }

    void NewDocument(std::span<const TRow> tree)
    {
        canvas = w.newCanvas(64, 48, 72, kLayer32Bpp);
        ASSERT_NE(canvas, nullptr);
        CDovidEngine* d = e();
        d->LayerAt(0)->SetName(tree[0].name);
        for (size_t i = 1; i < tree.size(); ++i) {
            CDovidLayer* l = tree[i].folder ? d->AddLayerFolder(false, false) : d->AddLayer32(false, false);
            ASSERT_NE(l, nullptr);
            l->SetName(tree[i].name);
            if (tree[i].folder) {
                l->SetMode(tree[i].passThrough ? kBlendThrough : kBlendNormal);
                l->SetOpenFolder(tree[i].open);
            }
        }
        int painted = 0;
        for (size_t i = 0; i < tree.size(); ++i) {
            CDovidLayer* l = d->LayerAt(int(i));
            if (tree[i].parent) l->SetParentID(Layer(tree[i].parent)->ID());
            if (tree[i].folder) continue;
            const int k = painted++;
            const QPoint at = Square(k);
            test::Paint(l->Img32(), at.x() - 2, at.y() - 2, 5, 5, TBpp32::FromWord(Colour(k)));
            l->OnUpdate();
        }
        d->LayerTable().UpdateLayerParentIndex();
        ASSERT_TRUE(d->LayerTable().CheckLayerRelation());
        d->SetActive(0);
        w.dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_NAVI_R);
        QApplication::processEvents();
    }
    // The centre of the k-th painted square, in canvas pixels.
    static QPoint Square(int k) { return QPoint(6 + 9 * (k % 6), 8 + 16 * (k / 6)); }
    static uint32_t Colour(int k) { return 0xFF000000u | ((0x2A6B31u * uint32_t(k + 1)) & 0x7F7F7Fu); }

    CDovidLayer* Layer(const wchar_t* name) const
    {
        for (int i = 0; i < e()->LayerCount(); ++i)
            if (e()->LayerAt(i)->Name() == name) return e()->LayerAt(i);
        return nullptr;
    }
    int Index(const wchar_t* name) const
    {
        const CDovidLayer* l = Layer(name);
        return l ? e()->FindLayerIndexByID(l->ID()) : -1;
    }
    // The name part of the layer's row; the list shows the rows top first, closed folders' contents left out.
    QPoint Row(int index) const
    {
        std::vector<CDovidLayer*> layers;
        std::vector<int> indices;
        list()->model.LayerList(view(), layers, indices);
        for (size_t p = 0; p < indices.size(); ++p)
            if (indices[p] == index) {
                const int y =
                    (int(indices.size()) - 1 - int(p)) * list()->model.RowHeight() - list()->barV->value();
                return QPoint(list()->model.IndentOfs(view(), int(p)) + 130, y + 20);
            }
        ADD_FAILURE() << "no row shows layer " << index;
        return QPoint();
    }
    std::string Selected() const
    {
        std::string s;
        for (int i : e()->SelectedIndexSimple()) {
            const std::wstring n = e()->LayerAt(i)->Name();
            s += (s.empty() ? "" : " ") + std::string(n.begin(), n.end());
        }
        return s;
    }
    // Each layer as name/parent name, bottom first.
    std::string Tree() const
    {
        std::string s;
        for (int i = 0; i < e()->LayerCount(); ++i) {
            const CDovidLayer* l = e()->LayerAt(i);
            const CDovidLayer* p = e()->FindLayerByID(l->ParentID());
            const std::wstring n = l->Name(), pn = p ? p->Name() : L"-";
            s += std::string(n.begin(), n.end()) + "/" + std::string(pn.begin(), pn.end()) + " ";
        }
        return s;
    }
    QImage Shot()
    {
        canvas->onUpdateDirty();
        QApplication::processEvents();
        return canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // What the canvas widget shows of canvas pixel p.
    QRgb ShownAt(const QImage& shot, QPoint p) const
    {
        double cx = 0, cy = 0;
        view()->ImageToClient(p.x() + 0.5, p.y() + 0.5, cx, cy);
        const qreal r = shot.devicePixelRatio();
        return shot.pixel(int(cx * r), int(cy * r)) | 0xFF000000u;
    }
    ::testing::AssertionResult Choose(QMenu* menu, QAction* action)
    {
        Q_EMIT menu->aboutToShow();
        if (!action->isEnabled())
            return ::testing::AssertionFailure() << action->objectName().toStdString() << " is disabled";
        action->trigger();
        QApplication::processEvents();
        return ::testing::AssertionSuccess();
    }

    // Picks each case's rows in a fresh document of the tree, merges them from the menu, undoes and redoes.
    void Merge(const std::vector<TCase>& cases, std::span<const TRow> tree = kTree);

    MainWindowForm* ui = nullptr;
};

void LayerDockMergeSelected::Merge(const std::vector<TCase>& cases, std::span<const TRow> tree)
{
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        NewDocument(tree);
        if (HasFatalFailure()) return;
        QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, Row(Index(k.rows[0])));
        {
            kv::CFakeKeyState keys(kv::ModifierBitControl);
            for (size_t i = 1; i < k.rows.size(); ++i)
                QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, Row(Index(k.rows[i])));
        }
        std::string want;
        for (int i = 0; i < e()->LayerCount(); ++i)
            for (const wchar_t* n : k.rows)
                if (e()->LayerAt(i)->Name() == n)
                    want += (want.empty() ? "" : " ") + std::string(n, n + wcslen(n));
        ASSERT_EQ(Selected(), want) << "the clicks picked other rows";
        if (k.close) {
            // The folder button sits between the eye and the name.
            QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, Row(Index(k.close)) - QPoint(90, 0));
            ASSERT_FALSE(Layer(k.close)->OpenFolder()) << "the click did not close the folder";
            ASSERT_EQ(Selected(), want) << "closing the folder changed the selection";
        }

        // What the canvas shows of each selected layer's square, and of everything.
        const QImage before = Shot();
        const std::string treeBefore = Tree();
        std::vector<std::pair<QPoint, QRgb>> squares;
        for (int i = 0, painted = 0; i < e()->LayerCount(); ++i) {
            if (e()->LayerAt(i)->IsFolder()) continue;
            const QPoint at = Square(painted++);
            for (int a : e()->AffectedLayerIndex())
                if (a == i) squares.push_back({at, ShownAt(before, at)});
        }
        ASSERT_FALSE(squares.empty());
        for (const auto& [at, shown] : squares)
            ASSERT_NE(shown, 0xFFFFFFFFu) << "the canvas shows no square at " << at.x() << "," << at.y();

        const int steps = Steps();
        QTest::mousePress(list(), Qt::RightButton, Qt::NoModifier, Row(Index(k.rows[0])));
        QMenu menu;
        list()->buildContextMenu(menu);
        ASSERT_TRUE(list()->actMergeSelected->isEnabled());
        list()->actMergeSelected->trigger();
        QApplication::processEvents();
        ASSERT_EQ(Steps(), steps + 1);

        const std::string treeAfter = Tree();
        EXPECT_TRUE(e()->LayerTable().CheckLayerRelation()) << treeAfter;
        const CDovidLayer* merged = e()->ActiveLayer();
        ASSERT_NE(merged, nullptr);
        const CDovidLayer* parent = e()->FindLayerByID(merged->ParentID());
        EXPECT_EQ(parent ? parent->Name() : L"", k.parent ? k.parent : L"") << treeAfter;
        for (const auto& [at, shown] : squares)
            EXPECT_EQ(merged->Img32().PixelGet(at.x() - merged->OfsX(), at.y() - merged->OfsY()).Word(),
                      shown)
                << "merged pixel " << at.x() << "," << at.y();
        EXPECT_TRUE(Shot() == before) << "the canvas changed with the merge";

        ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditUndo));
        EXPECT_EQ(Tree(), treeBefore);
        EXPECT_TRUE(e()->LayerTable().CheckLayerRelation()) << "after undo";
        EXPECT_TRUE(Shot() == before) << "the canvas after undo";
        ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditRedo));
        EXPECT_EQ(Tree(), treeAfter);
        EXPECT_TRUE(e()->LayerTable().CheckLayerRelation()) << "after redo";
        EXPECT_TRUE(Shot() == before) << "the canvas after redo";
    }
}

// Rows of one folder, the reported case among them: the folder below the lowest selected one is an empty
// folder of the same nested pass-through folder.
TEST_F(LayerDockMergeSelected, InsideANestedFolderTheResultStaysInIt)
{
    ASSERT_NE(dock, nullptr);
    Merge({
        {"a layer and the empty folder above it, an empty folder below", {L"Ink", L"Empty"}, L"Folder1"},
        {"an empty folder and the layer above it", {L"Low", L"Ink"}, L"Folder1"},
        {"all a nested folder holds", {L"Low", L"Ink", L"Empty"}, L"Folder1"},
        {"a closed normal folder and the layer below it", {L"Side", L"Shut"}, L"Folder"},
    });
}

// Rows of several levels: the result takes the folder of the place where it lands.
TEST_F(LayerDockMergeSelected, AcrossFoldersTheResultTakesTheFolderItLandsIn)
{
    ASSERT_NE(dock, nullptr);
    Merge({
        {"a layer and the empty folder below it, across two levels", {L"Under", L"Low"}, L"Folder1"},
        {"a nested folder with its contents and a layer beside it", {L"Folder1", L"Ink", L"Side"}, L"Folder"},
        {"a folder without its contents and a top layer", {L"Top", L"Folder1"}, L"Folder"},
        {"layers of three levels", {L"Top", L"Under", L"Ink"}, nullptr},
        {"the bottom layer and a folder's layer", {L"Base", L"Under"}, L"Folder"},
    });
}

// A top-level layer and a folder's layer, with an empty folder beside them that neither was in: open, it
// would take a new layer beneath it, but a merge's result takes a folder one of the merged layers was in,
// or the top level. The empty folder above the lowest or the highest selected layer, inside another folder
// or not, open or closed, and the folder's layer below or above the other.
TEST_F(LayerDockMergeSelected, AnEmptyFolderBesideTheSelectionNeverTakesTheResult)
{
    ASSERT_NE(dock, nullptr);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "the empty folder open" : "the empty folder closed");
        const TRow aboveLowest[] = {
            {L"Layer1", nullptr},
            {L"Folder2", nullptr, true, true, open},
            {L"Layer3", L"Folder4"},
            {L"Folder4", nullptr, true},
        };
        const TRow aboveLowestNested[] = {
            {L"Layer1", nullptr},        {L"Folder2", L"Folder5", true, true, open},
            {L"Folder5", nullptr, true}, {L"Layer3", L"Folder4"},
            {L"Folder4", nullptr, true},
        };
        const TRow aboveHighest[] = {
            {L"Layer1", nullptr},
            {L"Layer3", L"Folder4"},
            {L"Folder4", nullptr, true},
            {L"Folder2", nullptr, true, true, open},
        };
        const TRow folderLayerLowest[] = {
            {L"Layer3", L"Folder4"},
            {L"Folder4", nullptr, true},
            {L"Folder2", nullptr, true, true, open},
            {L"Layer1", nullptr},
        };
        const TRow folderLayerLowestAboveHighest[] = {
            {L"Layer3", L"Folder4"},
            {L"Folder4", nullptr, true},
            {L"Layer1", nullptr},
            {L"Folder2", nullptr, true, true, open},
        };
        const TRow aboveBase[] = {
            {L"Base", nullptr},      {L"Layer1", nullptr},        {L"Folder2", nullptr, true, true, open},
            {L"Layer3", L"Folder4"}, {L"Folder4", nullptr, true},
        };
        const struct
        {
            const char* what;
            std::span<const TRow> tree;
            const wchar_t* parent;
        } trees[] = {
            {"above the lowest, at the bottom (the reported case)", aboveLowest, nullptr},
            {"above the lowest, inside another folder", aboveLowestNested, nullptr},
            {"above the lowest, over another layer", aboveBase, nullptr},
            {"above the highest", aboveHighest, L"Folder4"},
            {"the folder's layer lowest, the empty folder between", folderLayerLowest, nullptr},
            {"the folder's layer lowest, the empty folder above the highest", folderLayerLowestAboveHighest,
             nullptr},
        };
        for (const auto& t : trees)
            Merge({{t.what, {L"Layer1", L"Layer3"}, t.parent}}, t.tree);
    }
}

// A layer of folder A and a layer of folder B above it: where A is the bottom of the document the result
// lands in A, beneath a base layer at the top level, and alike whether A was closed after the rows were
// picked or stays open.
TEST_F(LayerDockMergeSelected, OpenOrClosedTheLowerFolderTakesTheResult)
{
    ASSERT_NE(dock, nullptr);
    const TRow atTheBottom[] = {
        {L"Layer1", L"FolderA"},
        {L"FolderA", nullptr, true},
        {L"Layer3", L"FolderB"},
        {L"FolderB", nullptr, true},
    };
    const TRow overABase[] = {
        {L"Base", nullptr},      {L"Layer1", L"FolderA"},     {L"FolderA", nullptr, true},
        {L"Layer3", L"FolderB"}, {L"FolderB", nullptr, true},
    };
    for (const std::span<const TRow> tree :
         {std::span<const TRow>(atTheBottom), std::span<const TRow>(overABase)}) {
        const bool bottom = tree.size() == 4;
        SCOPED_TRACE(bottom ? "A at the bottom" : "A over a base layer");
        const wchar_t* parent = bottom ? L"FolderA" : nullptr;
        Merge({{"A open", {L"Layer3", L"Layer1"}, parent},
               {"A closed", {L"Layer3", L"Layer1"}, parent, L"FolderA"}},
              tree);
    }
}

} // namespace
