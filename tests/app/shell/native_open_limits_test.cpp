// Documents that ask for more than the program can hold: through File > Open, a page-store file of more
// layers than a document holds opens what fits, says so and keeps its file, and a file whose layers need
// more memory than is free is refused on its description, naming the sizes, with no document left; through
// Open As a New Layer and the layer keys, what does not fit in the document is said, with how many.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QKeySequence>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <initializer_list>
#include <string>
#include <vector>

#include <malloc.h>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_select_choice.h"
#include "app/glue/canvas_readers.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "app/strings/translation.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_order.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_describe.h"
#include "formats/pagedoc/doc_open.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/support/large_documents.h"
#include "tests/app/support/memory_said.h"
#include "tests/app/support/ui_harness.h"
#include "tests/formats/pagedoc/doc_open_fixture.h"
#include "tests/support/process_memory.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The messages the user was shown, in order.
// A page-store document of 256 x 256 whose first and 1024th entries are colour layers with a pixel, the
// rest folders: more entries than a document holds.
QString ManyLayersQvz(const QString& path, int n)
{
    CImageTile32 s;
    s.Resize(256, 256);
    s.AllocTile(0, 0)->PixelSet(3, 3, TBpp32(1, 2, 3, 255));
    doc_test::TDocFile f;
    const std::vector<int64_t> groups = f.SaveImage(CImageTileX(&s));
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
    for (int i = 0; i < n; ++i) {
        const bool raster = i == 0 || i == 1023;
        const auto v = raster ? f.Vidx(groups) : flatbuffers::Offset<flatbuffers::Vector<int64_t>>();
        pxvinfo::LayerBuilder l(f.b);
        l.add_kind(raster ? kPXVLayer32 : kPXVLayerFolder);
        l.add_width(256);
        l.add_height(256);
        l.add_id(i);
        l.add_parentId(-1);
        if (raster) l.add_tileGroupVidx(v);
        layers.push_back(l.Finish());
    }
    f.Finish(doc_test::Info(f, 256, 256, &layers));
    f.Close();
    EXPECT_TRUE(WriteBytes(path, FileBytes(QString::fromStdString(f.dir.File()))));
    return path;
}

// A page-store document of more layers than fit opens with as many as fit, says how many were left out and
// opens as Untitled: its auto-save never stands for the file, and Save asks for a new name instead of
// writing the fewer layers over it.
TEST_F(ActionCheck, APageStoreDocumentOfMoreLayersThanFitOpensWhatFitsAndKeepsItsFile)
{
    const QString path = ManyLayersQvz(folder() + "/many.qvz", 1100);
    const QByteArray bytes = FileBytes(path);
    answers().clearSeen();
    answers().chooseFile(path);
    use(A::action_FileOpen);
    ASSERT_NE(canvas(), nullptr);
    EXPECT_EQ(engine()->LayerCount(), 1024);
    EXPECT_EQ(engine()->LayerAt(1023)->Img32().PixelGet(3, 3), TBpp32(1, 2, 3, 255));
    EXPECT_EQ(
        Messages(*this),
        std::vector<std::string>{
            QString("1024 of 1100 layers of %1 were opened: a document holds at most 1024 layers, so 76 "
                    "layers were left out.\n\nThe document holds less than its file: Save asks for a new "
                    "name, so the file is not replaced.")
                .arg(path)
                .toStdString()});
    EXPECT_EQ(QString::fromStdWString(engine()->FileName()), QStringLiteral("Untitled"));
    answers().clearSeen();
    const QString saved = folder() + "/saved.qvp";
    answers().chooseFile(saved);
    use(A::action_FileSave);
    ASSERT_EQ(answers().seen().size(), 1u);
    EXPECT_EQ(answers().seen()[0].className, "QFileDialog");
    EXPECT_EQ(FileBytes(path), bytes);
}

// File > Open As a New Layer of a document of more layers than fit adds what fits, and says how many were
// added, how many the file holds, the limit and how many were left out; nothing else is said.
TEST_F(ActionCheck, OpenAsANewLayerOfMoreLayersThanFitSaysHowManyWereLeftOut)
{
    const QString qvz = ManyLayersQvz(folder() + "/many.qvz", 1100);
    const QString qvp = ManyLargeLayersQvp(folder() + "/many.qvp", 1100, 256, true);
    for (const QString& path : {qvz, qvp}) {
        SCOPED_TRACE(path.toStdString());
        open(256, 256);
        ASSERT_NE(canvas(), nullptr);
        ASSERT_EQ(engine()->LayerCount(), 1);
        answers().clearSeen();
        answers().chooseFile(path);
        use(A::action_FileOpenAsLayer);
        ASSERT_EQ(engine()->LayerCount(), 1024) << ::testing::PrintToString(Messages(*this));
        // The file's first layer, painted, lies just above the document's own.
        EXPECT_EQ(engine()->LayerAt(1)->Img32().PixelGet(3, 3), TBpp32(1, 2, 3, 255));
        EXPECT_EQ(Messages(*this), std::vector<std::string>{
                                       QString("1023 of 1100 layers of %1 were added: a document holds at "
                                               "most 1024 layers, so 77 layers were left out.")
                                           .arg(path)
                                           .toStdString()});
    }
}

// A count of one in those messages reads in the singular, the count of added layers and the count left out
// each on its own: File > Open of a file one layer too many, and Open As a New Layer into documents that
// have room for one layer or for all but one of the file's.
TEST_F(ActionCheck, OneLayerLeftOutOrAddedIsSaidInTheSingular)
{
    const struct
    {
        A action;
        int documentLayers; // 0: File > Open
        int fileLayers;
        const char* said;
    } cases[] = {
        {A::action_FileOpen, 0, 1025,
         "1024 of 1025 layers of %1 were opened: a document holds at most 1024 layers, so 1 layer was left "
         "out.\n\nThe document holds less than its file: Save asks for a new name, so the file is not "
         "replaced."},
        {A::action_FileOpenAsLayer, 1, 1024,
         "1023 of 1024 layers of %1 were added: a document holds at most 1024 layers, so 1 layer was left "
         "out."},
        {A::action_FileOpenAsLayer, 1023, 3,
         "1 of 3 layers of %1 was added: a document holds at most 1024 layers, so 2 layers were left out."},
        {A::action_FileOpenAsLayer, 1023, 2,
         "1 of 2 layers of %1 was added: a document holds at most 1024 layers, so 1 layer was left out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.documentLayers) + " + " + std::to_string(c.fileLayers));
        const QString path =
            ManyLayersQvz(folder() + QStringLiteral("/layers%1.qvz").arg(c.fileLayers), c.fileLayers);
        if (c.documentLayers > 0) {
            ASSERT_NE(open(64, 64), nullptr);
            while (engine()->LayerCount() < c.documentLayers)
                ASSERT_NE(engine()->AddLayer32(false, false), nullptr);
            window().dovidUpdate(DOVID_UPDATE_LAYER_R);
            settle();
        }
        answers().clearSeen();
        answers().chooseFile(path);
        use(c.action);
        ASSERT_NE(canvas(), nullptr);
        EXPECT_EQ(engine()->LayerCount(), 1024);
        EXPECT_EQ(Messages(*this),
                  std::vector<std::string>{QString::fromLatin1(c.said).arg(path).toStdString()});
    }
}

// With the Russian interface the counts of those messages take Russian's forms: one for 1 and 21 (not 11),
// few for 2 to 4 and 22, many for 5, 11 and 25, for the layers left out by File > Open and by Open As a
// New Layer, and for the layers added; the file's total after "из" takes the genitive (21: "слоя").
TEST_F(ActionCheck, RussianCountsOfLayersLeftOutAndAddedTakeTheirForms)
{
    struct TRussian
    {
        vesk::NLanguage language = Trans()->Language();
        bool translate = Trans()->DoTranslate();
        TRussian()
        {
            Trans()->SetLanguage(vesk::NLanguage(9));
            Trans()->SetDoTranslate(true);
        }
        ~TRussian()
        {
            Trans()->SetLanguage(language);
            Trans()->SetDoTranslate(translate);
        }
    } russian;
    const struct
    {
        int leftOut;
        const char* opened; // the words after the count
        const char* added;
    } cases[] = {
        {1, "слой не открыт", "слой не добавлен"},      {2, "слоя не открыто", "слоя не добавлено"},
        {4, "слоя не открыто", "слоя не добавлено"},    {5, "слоёв не открыто", "слоёв не добавлено"},
        {11, "слоёв не открыто", "слоёв не добавлено"}, {21, "слой не открыт", "слой не добавлен"},
        {22, "слоя не открыто", "слоя не добавлено"},   {25, "слоёв не открыто", "слоёв не добавлено"},
    };
    const auto said = [this](const QString& start, int count, const char* words) {
        const std::vector<std::string> m = Messages(*this);
        const QString end =
            QStringLiteral("поэтому %1 %2.").arg(QString::number(count), QString::fromUtf8(words));
        EXPECT_EQ(m.size(), 1u);
        const QString text = m.empty() ? QString() : QString::fromStdString(m[0]);
        EXPECT_TRUE(text.startsWith(start) && text.contains(end)) << text.toStdString() << "\n"
                                                                  << end.toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftOut);
        const QString path =
            ManyLayersQvz(folder() + QStringLiteral("/open%1.qvz").arg(c.leftOut), 1024 + c.leftOut);
        answers().clearSeen();
        answers().chooseFile(path);
        use(A::action_FileOpen);
        ASSERT_NE(canvas(), nullptr);
        EXPECT_EQ(engine()->LayerCount(), 1024);
        said(QStringLiteral("Открыто слоёв"), c.leftOut, c.opened);
    }
    // One layer added: its own form; two and twenty-one added, with one left out.
    open(64, 64);
    CDovidEngine* e = engine();
    ASSERT_NE(e, nullptr);
    const auto addInto = [&](int documentLayers, int fileLayers) {
        while (e->LayerCount() > documentLayers)
            e->DeleteLayerAt(e->LayerCount() - 1);
        while (e->LayerCount() < documentLayers)
            ASSERT_NE(e->AddLayer32(false, false), nullptr);
        e->SetActive(documentLayers - 1);
        window().dovidUpdate(DOVID_UPDATE_LAYER_R);
        settle();
        const QString path =
            ManyLayersQvz(folder() + QStringLiteral("/add%1.qvz").arg(fileLayers), fileLayers);
        answers().clearSeen();
        answers().chooseFile(path);
        use(A::action_FileOpenAsLayer);
        EXPECT_EQ(e->LayerCount(), 1024);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftOut);
        addInto(1023, 1 + c.leftOut);
        said(QStringLiteral("Добавлен 1 из"), c.leftOut, c.added);
    }
    const struct
    {
        int added;
        const char* start;
    } adds[] = {{2, "Добавлено 2 из 3 слоёв "},
                {20, "Добавлено 20 из 21 слоя "},
                {21, "Добавлен 21 из 22 слоёв "},
                {25, "Добавлено 25 из 26 слоёв "}};
    for (const auto& a : adds) {
        SCOPED_TRACE(a.added);
        addInto(1024 - a.added, a.added + 1);
        said(QString::fromUtf8(a.start), 1, "слой не добавлен");
    }
}

// A layer add or Ctrl+J (Duplicate Layer) pressed in a canvas whose document has no room for what it would
// add: the menu shows the command disabled, nothing is added and the user is told how many layers the
// document holds, the most it can hold and how many more the command needed.
TEST_F(ActionCheck, LayerKeysPastTheLayerLimitSayWhatDoesNotFit)
{
    // New Layer has no key of its own: the user gives it one.
    ui()->action_LayerAddARGB->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7));
    const struct
    {
        A action;
        int layers;
        int selected;
        int more;
    } cases[] = {
        {A::action_LayerDuplicate, 1024, 1, 1},
        {A::action_LayerDuplicate, 1022, 3, 3},
        {A::action_LayerAddARGB, 1024, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.layers) + " layers, " + std::to_string(c.selected) + " selected");
        open(64, 64);
        CDovidEngine* e = engine();
        ASSERT_NE(e, nullptr);
        while (e->LayerCount() < c.layers)
            ASSERT_NE(e->AddLayer32(false, false), nullptr);
        window().dovidUpdate(DOVID_UPDATE_LAYER_R);
        settle();
        // The top layers selected, the top one active.
        for (int i = 0; i < c.selected; ++i)
            e->LayerTable().SetSelected(c.layers - 1 - i, true);
        ASSERT_EQ(e->LayerTable().SelectedLayerIndices().size(), size_t(c.selected));
        EXPECT_FALSE(offered(c.action));
        focusCanvas();
        answers().clearSeen();
        QAction* action = ui()->action(c.action);
        QTest::keySequence(QApplication::focusWidget(), action->shortcut());
        settle();
        EXPECT_EQ(e->LayerCount(), c.layers);
        EXPECT_EQ(Messages(*this), std::vector<std::string>{
                                       QString("Nothing was added: the document holds %1 layers, a document "
                                               "holds at most 1024, and this needs %2 more.")
                                           .arg(c.layers)
                                           .arg(c.more)
                                           .toStdString()});
        // The refusal leaves the command greyed in the refreshed menu.
        EXPECT_FALSE(offered(c.action));
    }
}

// The last layers a document holds come in through each command that adds them, and one more is refused
// in its words with nothing added: New Layer by its key, Ctrl+J of one layer, Ctrl+J of a folder of three
// layers (four copies: the folder and what it holds) and Edit > Paste of one copied layer.
TEST_F(ActionCheck, CommandsAddTheLastLayersThatFitAndRefuseOneMore)
{
    ui()->action_LayerAddARGB->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7));
    enum class TRoad { NewLayer, Duplicate, Paste };
    const struct
    {
        const char* name;
        TRoad road;
        int children; // of the folder duplicated; 0: a layer
    } cases[] = {
        {"New Layer", TRoad::NewLayer, 0},
        {"Ctrl+J of a layer", TRoad::Duplicate, 0},
        {"Ctrl+J of a folder of 3", TRoad::Duplicate, 3},
        {"Paste of one layer", TRoad::Paste, 0},
    };
    const auto folders = [](const CDovidEngine& e) {
        int n = 0;
        for (int i = 0; i < e.LayerCount(); ++i)
            n += int(e.LayerAt(i)->IsFolder());
        return n;
    };
    for (const auto& c : cases) {
        const int adds = c.children + 1;
        for (const bool fits : {true, false}) {
            const int layers = CDovidLayerTable::kMaxLayers - adds + (fits ? 0 : 1);
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(layers) + " layers");
            open(64, 64);
            CDovidEngine* e = engine();
            ASSERT_NE(e, nullptr);
            // The folder counts as one of the layers, its children below it.
            while (e->LayerCount() < layers - (c.children ? 1 : 0))
                ASSERT_NE(e->AddLayer32(false, false), nullptr);
            int active = layers - 1;
            if (c.children) {
                const int top = e->LayerCount() - 1;
                e->SetActive(top);
                e->LayerTable().SelectOnly(top);
                for (int i = 1; i < c.children; ++i)
                    e->LayerTable().SetSelected(top - i, true);
                ASSERT_TRUE(EventLayerCombineInFolder(canvas()->Canvas()->Event()));
                active = -1;
                for (int i = 0; i < e->LayerCount(); ++i)
                    if (e->LayerAt(i)->IsFolder()) active = i;
                ASSERT_GE(active, 0);
            }
            ASSERT_EQ(e->LayerCount(), layers);
            e->SetActive(active);
            e->LayerTable().SelectOnly(active);
            window().dovidUpdate(DOVID_UPDATE_LAYER_R);
            settle();
            answers().clearSeen();
            if (c.road == TRoad::Paste) {
                use(A::action_EditCopy);
                answers().clearSeen();
                use(A::action_EditPaste);
            } else {
                const A action =
                    c.road == TRoad::NewLayer ? A::action_LayerAddARGB : A::action_LayerDuplicate;
                EXPECT_EQ(offered(action), fits);
                focusCanvas();
                QTest::keySequence(QApplication::focusWidget(), ui()->action(action)->shortcut());
                settle();
            }
            if (fits) {
                EXPECT_EQ(e->LayerCount(), CDovidLayerTable::kMaxLayers);
                EXPECT_EQ(Messages(*this), std::vector<std::string>{});
                if (c.children) {
                    // The whole folder was copied: a second folder holding as many layers as the first.
                    EXPECT_EQ(folders(*e), 2);
                    int copy = -1;
                    for (int i = 0; i < e->LayerCount(); ++i)
                        if (e->LayerAt(i)->IsFolder() && i != active) copy = i;
                    int held = 0;
                    for (int i = 0; copy >= 0 && i < e->LayerCount(); ++i)
                        held += int(e->LayerAt(i)->ParentID() == e->LayerAt(copy)->ID());
                    EXPECT_EQ(held, c.children);
                }
            } else {
                EXPECT_EQ(e->LayerCount(), layers);
                EXPECT_EQ(folders(*e), c.children ? 1 : 0);
                EXPECT_EQ(Messages(*this),
                          std::vector<std::string>{
                              Trans_StrMain(951)
                                  .arg(QString::number(layers), QStringLiteral("1024"), QString::number(adds))
                                  .toStdString()});
            }
        }
    }
}

// At the layer limit a key of Merge Folder (which makes the merged layer before it removes the folder) says
// why it does nothing, as the layer adds do, and leaves it greyed; Edit > Paste says so too, and a clipboard
// of several layers that does not fit is refused whole instead of pasting the layers that fit.
TEST_F(ActionCheck, MergeFolderAndPastePastTheLayerLimitSayWhyAndDoNothing)
{
    ui()->action_LayerMergeFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
    open(64, 64);
    CDovidEngine* e = engine();
    ASSERT_NE(e, nullptr);
    while (e->LayerCount() < 1023)
        ASSERT_NE(e->AddLayer32(false, false), nullptr);
    // The top layer combined in a folder: the 1024th layer.
    e->SetActive(1022);
    e->LayerTable().SelectOnly(1022);
    ASSERT_TRUE(EventLayerCombineInFolder(canvas()->Canvas()->Event()));
    ASSERT_EQ(e->LayerCount(), 1024);
    int folder = -1;
    for (int i = 0; i < e->LayerCount(); ++i)
        if (e->LayerAt(i)->IsFolder()) folder = i;
    ASSERT_GE(folder, 0);
    e->SetActive(folder);
    e->LayerTable().SelectOnly(folder);
    window().dovidUpdate(DOVID_UPDATE_LAYER_R);
    settle();
    const auto said = [this](int text, int layers, int more) {
        return std::vector<std::string>{
            Trans_StrMain(text)
                .arg(QString::number(layers), QStringLiteral("1024"), QString::number(more))
                .toStdString()};
    };

    EXPECT_FALSE(offered(A::action_LayerMergeFolder));
    focusCanvas();
    answers().clearSeen();
    QTest::keySequence(QApplication::focusWidget(), ui()->action_LayerMergeFolder->shortcut());
    settle();
    EXPECT_EQ(e->LayerCount(), 1024);
    EXPECT_TRUE(e->LayerAt(folder)->IsFolder());
    EXPECT_EQ(Messages(*this), said(990, 1024, 1));
    EXPECT_FALSE(offered(A::action_LayerMergeFolder));

    // One layer copied, then three, each pasted where it does not fit.
    e->SetActive(0);
    e->LayerTable().SelectOnly(0);
    use(A::action_EditCopy);
    answers().clearSeen();
    use(A::action_EditPaste);
    EXPECT_EQ(e->LayerCount(), 1024);
    EXPECT_EQ(Messages(*this), said(951, 1024, 1));
    for (int i = 0; i < 2; ++i)
        e->DeleteLayerAt(0);
    e->SetActive(2);
    e->LayerTable().SelectOnly(0);
    for (int i = 1; i < 3; ++i)
        e->LayerTable().SetSelected(i, true);
    window().dovidUpdate(DOVID_UPDATE_LAYER_R);
    settle();
    use(A::action_EditCopy);
    answers().clearSeen();
    // The system's clipboard holds the layers flattened: the program's own copy is chosen.
    AnswerWith<DialogClipSelect>(*this, [](DialogClipSelect* d) {
        ClickBox(d->radioOwn);
        PressOk(d);
    });
    use(A::action_EditPaste);
    EXPECT_EQ(e->LayerCount(), 1022);
    EXPECT_EQ(Messages(*this), said(951, 1022, 3));
}

// A page-store document of the largest canvas whose n entries are empty colour layers of its size.
QString LargeEmptyLayersQvz(const QString& path, int n)
{
    doc_test::TDocFile f;
    doc_test::FinishEmptyLayers(f, 32760, 32760, n);
    EXPECT_TRUE(WriteBytes(path, FileBytes(QString::fromStdString(f.dir.File()))));
    return path;
}

// The action used on path, chosen in its file dialog, with only room bytes of address space left above
// what the process holds; grownKiB is how far the process's peak rose above what it held before.
void UseWithin(CActionCheck& h, const QString& path, A action, uint64_t room, int64_t& grownKiB)
{
    h.answers().clearSeen();
    h.answers().chooseFile(path);
    // What the step before freed goes back to the system, so that memory reused here shows in the peak.
    GiveBackFreedMemory();
    ASSERT_TRUE(ResetPeakMemory());
    const int64_t resident = StatusKiB("VmRSS");
    {
        const TAddressSpaceAbove limit(room);
        h.use(action);
    }
    grownKiB = StatusKiB("VmHWM") - resident;
}

// What File > Open said was free, against the room it was left.
struct TFreeSaid
{
    int64_t roomMB;
    int64_t freeMB;
};

// File > Open or Open As a New Layer (into a new document) of path at each room left, refused on the
// file's description before a layer is made: the process grows by far less than the room, no document or
// layer of the file stays and one message is said. File > Open's names the canvas and what the file needs,
// at least neededMB and the same whatever the room, and what is free, within the room; freeSaid gets what it
// said was free at each room.
void ExpectRefusedOnDescription(CActionCheck& h, const QString& path, A action, const char* canvas,
                                std::initializer_list<uint64_t> rooms, int64_t neededMB,
                                std::vector<TFreeSaid>* freeSaid = nullptr)
{
    const bool asLayer = action == A::action_FileOpenAsLayer;
    if (asLayer) {
        ASSERT_NE(h.open(), nullptr);
    }
    const int layersBefore = asLayer ? h.engine()->LayerCount() : 0;
    std::vector<int64_t> needed;
    for (const uint64_t room : rooms) {
        SCOPED_TRACE(room >> 20);
        const size_t documents = h.window().Children().size();
        int64_t grownKiB = 0;
        ASSERT_NO_FATAL_FAILURE(UseWithin(h, path, action, room, grownKiB));
        EXPECT_LT(grownKiB >> 10, 120 * kShadowFactor) << "layers were made before the refusal";
        EXPECT_EQ(h.window().Children().size(), documents);
        if (asLayer) {
            EXPECT_EQ(h.engine()->LayerCount(), layersBefore);
        }
        const std::vector<std::string> told = Messages(h);
        ASSERT_EQ(told.size(), 1u);
        if (asLayer) continue;
        const QString text = QString::fromStdString(told[0]);
        EXPECT_TRUE(text.startsWith(path + " could not be opened: its picture of " +
                                    QString::fromUtf8(canvas) + " pixels needs at least "))
            << told[0];
        const TMemorySaid sizes = MemorySaid(text);
        ASSERT_TRUE(sizes.found) << told[0];
        needed.push_back(sizes.needMB);
        EXPECT_GE(needed.back(), neededMB);
        EXPECT_LE(sizes.freeMB, int64_t(room >> 20));
        if (freeSaid) freeSaid->push_back({int64_t(room >> 20), sizes.freeMB});
    }
    if (!asLayer) {
        EXPECT_EQ(needed.front(), needed.back()) << "the need is the file's, not the room's";
    }
}

// Files of a thousand empty layers of the largest canvas, a few hundred kilobytes that ask for more than ten
// gigabytes, are refused on their description by every road that reads them, before a layer is made: the
// process grows by far less than the room it was left, no document or layer of the file stays, and File >
// Open names what the layers need in all and what is free, both true and the same whatever room is left.
TEST_F(ActionCheck, ANativeDocumentPastTheFreeMemoryIsRefusedOnItsDescription)
{
    const QString qvp = ManyLargeLayersQvp(folder() + "/large.qvp", 1000);
    const QString qvz = LargeEmptyLayersQvz(folder() + "/large.qvz", 1100);
    ASSERT_LT(FileBytes(qvp).size(), 400000);
    ASSERT_LT(FileBytes(qvz).size(), 400000);
    // Five grids of 256 x 256 tiles, each a tile pointer and a 64-bit count a tile at least: the floor of
    // what one empty layer of the canvas needs, in MB.
    constexpr int64_t kLayerFloorMB = 5;
    const struct
    {
        const char* what;
        QString path;
        A action;
        int layers; // that the file would make; a document holds at most 1024
    } roads[] = {
        {"File > Open, single file", qvp, A::action_FileOpen, 1000},
        {"File > Open, page store", qvz, A::action_FileOpen, 1024},
        {"File > Open As a New Layer", qvp, A::action_FileOpenAsLayer, 1000},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        std::vector<TFreeSaid> freeSaid;
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedOnDescription(*this, road.path, road.action, "32760 × 32760",
                                                           {uint64_t(600) << 20, uint64_t(1200) << 20},
                                                           road.layers * kLayerFloorMB, &freeSaid));
        for (const TFreeSaid& said : freeSaid)
            EXPECT_GT(said.freeMB, said.roomMB / 2);
    }
}

// A page-store document of n colour layers of side x side pixels, all naming the tile groups of one image
// painted all over in one colour (with masks, each an empty layer whose mask names the groups of one
// painted mask; with materials, each an empty layer with a bitmap material of materialSide, or of side,
// whose stored pixels are one painted row, or none when materialPixels is false): a few kilobytes whose
// every layer declares all its tiles.
QString PaintedLayersQvz(const QString& path, int n, int side, TPainted painted = TPainted::kPixels,
                         bool materialPixels = true, int materialSide = 0)
{
    if (materialSide == 0) materialSide = side;
    CImageTile32 pixels;
    CImageTile16 mask;
    pixels.Resize(side, side);
    mask.Resize(side, side);
    pixels.Fill(TBpp32(1, 2, 3, 255));
    mask.Fill(0x8000);
    doc_test::TDocFile f;
    const bool masks = painted == TPainted::kMasks;
    std::vector<int64_t> groups;
    if (painted != TPainted::kMaterials)
        groups = masks ? f.SaveImage(CImageTileX(&mask)) : f.SaveImage(CImageTileX(&pixels));
    int64_t materialRows = -1;
    if (painted == TPainted::kMaterials && materialPixels) {
        // Row 0, its pixels padded to a multiple of 64.
        std::vector<uint8_t> row(size_t(4 + (materialSide + 63) / 64 * 64 * 4), 0x80);
        row[0] = row[1] = row[2] = row[3] = 0;
        materialRows = f.SaveBytes(row.data(), row.size());
    }
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
    for (int i = 0; i < n; ++i) {
        const auto v = f.Vidx(groups);
        flatbuffers::Offset<pxvinfo::LayerMask> stored;
        if (masks) {
            pxvinfo::LayerMaskBuilder m(f.b);
            m.add_width(side);
            m.add_height(side);
            m.add_tileGroupVidx(v);
            stored = m.Finish();
        }
        flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<pxvinfo::Material>>> materials;
        if (painted == TPainted::kMaterials) {
            pxvinfo::MaterialBitmapBuilder b(f.b);
            b.add_width(materialSide);
            b.add_height(materialSide);
            b.add_vidx(materialRows);
            const auto bitmap = b.Finish();
            materials = f.b.CreateVector(std::vector<flatbuffers::Offset<pxvinfo::Material>>{
                pxvinfo::CreateMaterial(f.b, pxvinfo::MaterialUnion_MaterialBitmap, bitmap.Union())});
        }
        pxvinfo::LayerBuilder l(f.b);
        l.add_kind(kPXVLayer32);
        l.add_width(side);
        l.add_height(side);
        l.add_id(i);
        l.add_parentId(-1);
        if (masks) l.add_mask(stored);
        if (painted == TPainted::kPixels) l.add_tileGroupVidx(v);
        if (painted == TPainted::kMaterials) l.add_materials(materials);
        layers.push_back(l.Finish());
    }
    f.Finish(doc_test::Info(f, side, side, &layers));
    f.Close();
    EXPECT_TRUE(WriteBytes(path, FileBytes(QString::fromStdString(f.dir.File()))));
    return path;
}

// Files whose layers' grids fit in the room left but whose bitmap materials do not are refused on their
// description, before a layer is made: File > Open names what the whole file needs, its grids and every
// image its layers hold, the same whatever room is left (not the floor of what the layers read so far took),
// and Open As a New Layer adds nothing. Materials whose pixels are not stored keep nothing, and do not
// refuse.
TEST_F(ActionCheck, ANativeDocumentWhoseMaterialsPassTheFreeMemoryIsRefusedOnItsDescription)
{
    // Bitmap materials of the canvas, each a flat image of 64 MB and its pyramid: over 1024 MB in all.
    constexpr int kSide = 4096;
    constexpr int64_t kPaintedMB = 1024;
    const QString qvpMaterials =
        PaintedLayersQvp(folder() + "/materials.qvp", 12, kSide, TPainted::kMaterials);
    const QString qvzMaterials =
        PaintedLayersQvz(folder() + "/materials.qvz", 12, kSide, TPainted::kMaterials);
    ASSERT_LT(FileBytes(qvpMaterials).size(), 2500000);
    ASSERT_LT(FileBytes(qvzMaterials).size(), 400000);
    const struct
    {
        const char* what;
        QString path;
        A action;
    } roads[] = {
        {"File > Open, single file, bitmap materials", qvpMaterials, A::action_FileOpen},
        {"File > Open, page store, bitmap materials", qvzMaterials, A::action_FileOpen},
        {"File > Open As a New Layer", qvpMaterials, A::action_FileOpenAsLayer},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedOnDescription(*this, road.path, road.action, "4096 × 4096",
                                                           {uint64_t(600) << 20, uint64_t(900) << 20},
                                                           kPaintedMB));
    }
    // Materials larger than the canvas: the refusal names the material that does not fit, not the canvas.
    const QString qvpLarger =
        PaintedLayersQvp(folder() + "/larger-materials.qvp", 12, 1024, TPainted::kMaterials, kSide);
    const QString qvzLarger =
        PaintedLayersQvz(folder() + "/larger-materials.qvz", 12, 1024, TPainted::kMaterials, true, kSide);
    for (const QString& larger : {qvpLarger, qvzLarger}) {
        SCOPED_TRACE(larger.toStdString());
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedOnDescription(*this, larger, A::action_FileOpen, "4096 × 4096",
                                                           {uint64_t(600) << 20, uint64_t(900) << 20},
                                                           kPaintedMB));
    }
    // Forty bitmap materials of 8000 x 8000 without pixels, one on each layer of 256 x 256, keep empty
    // images: the page store opens within a room their images painted (over 13 GB) would pass many times,
    // nothing said.
    const QString empty =
        PaintedLayersQvz(folder() + "/empty-materials.qvz", 40, 256, TPainted::kMaterials, false, 8000);
    const size_t documents = window().Children().size();
    int64_t grownKiB = 0;
    ASSERT_NO_FATAL_FAILURE(UseWithin(*this, empty, A::action_FileOpen, uint64_t(600) << 20, grownKiB));
    EXPECT_EQ(Messages(*this), std::vector<std::string>{});
    EXPECT_EQ(window().Children().size(), documents + 1);
}

// Layers filled with one colour are stored as whole tiles, 64 MB a 4096 x 4096 layer once decoded were each
// tile kept, but a tile of one colour keeps only its value: such a document opens where its tiles painted
// would not fit, by File > Open and Open As a New Layer, with every layer and its colour, and nothing said.
TEST_F(ActionCheck, ADocumentOfOneColourLayersOpensWhereItsTilesPaintedWouldNotFit)
{
    constexpr int kSide = 4096;
    const QString qvp = PaintedLayersQvp(folder() + "/painted.qvp", 16, kSide);
    const QString qvpMasks = PaintedLayersQvp(folder() + "/masks.qvp", 32, kSide, TPainted::kMasks);
    const QString qvz = PaintedLayersQvz(folder() + "/painted.qvz", 16, kSide);
    const QString qvzMasks = PaintedLayersQvz(folder() + "/masks.qvz", 32, kSide, TPainted::kMasks);
    const struct
    {
        const char* what;
        QString path;
        A action;
        int layers;
        bool masks;
    } roads[] = {
        {"File > Open, single file", qvp, A::action_FileOpen, 16, false},
        {"File > Open, single file, masks", qvpMasks, A::action_FileOpen, 32, true},
        {"File > Open, page store", qvz, A::action_FileOpen, 16, false},
        {"File > Open, page store, masks", qvzMasks, A::action_FileOpen, 32, true},
        {"File > Open As a New Layer, single file", qvp, A::action_FileOpenAsLayer, 16, false},
        {"File > Open As a New Layer, page store", qvz, A::action_FileOpenAsLayer, 16, false},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        const bool asLayer = road.action == A::action_FileOpenAsLayer;
        if (asLayer) {
            ASSERT_NE(open(), nullptr);
        }
        const int layersBefore = asLayer ? engine()->LayerCount() : 0;
        const size_t documents = window().Children().size();
        answers().clearSeen();
        answers().chooseFile(road.path);
        malloc_trim(0);
        {
            // Less than the 1024 MB the tiles would take painted, once the budget's reserve and what the
            // window holds are set aside; what a flat layer keeps (its grids and pyramid, the decode's
            // buffers in flight) stays well within it.
            const TAddressSpaceAbove limit(uint64_t(1100) << 20);
            use(road.action);
        }
        EXPECT_EQ(Messages(*this), std::vector<std::string>{});
        EXPECT_EQ(window().Children().size(), documents + (asLayer ? 0 : 1));
        ASSERT_NE(engine(), nullptr);
        ASSERT_EQ(engine()->LayerCount(), layersBefore + road.layers);
        CDovidLayer* top = engine()->LayerAt(engine()->LayerCount() - 1);
        if (road.masks) {
            ASSERT_NE(top->Mask(), nullptr);
            EXPECT_EQ(top->Mask()->img.PixelGet(kSide - 1, kSide - 1), 0x8000);
        } else {
            EXPECT_EQ(top->Img32().PixelGet(kSide - 1, kSide - 1), TBpp32(1, 2, 3, 255));
        }
    }
}

// A canvas resized while Open As a New Layer reads a page-store document's layers into it (the window's
// layout settling on a new canvas, the painter dragging the window's edge) hovers its middle once the open
// has ended: the hover reads the layers, which the open's tasks are writing meanwhile.
TEST_F(ActionCheck, ACanvasResizedWhileLayersAreAddedHoversOnceTheOpenHasEnded)
{
    const QString qvz = PaintedLayersQvz(folder() + "/painted.qvz", 8, 2048);
    WidgetCanvas* c = open(512, 512);
    ASSERT_NE(c, nullptr);
    CDovidEventMouse* mouse = c->Canvas()->Event()->Mouse();
    bool resized = false;
    CVector2<double> before, during;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (resized || !NCanvasReaders::Held(c->Canvas()->Event())) return;
        before = mouse->Current();
        const QSize size = c->size();
        c->resize(size.width() - 40, size.height() - 30);
        resized = c->size() != size;
        during = mouse->Current();
    });
    timer.start();
    answers().clearSeen();
    answers().chooseFile(qvz);
    use(A::action_FileOpenAsLayer);
    timer.stop();
    ASSERT_TRUE(resized) << "no resize came in while the open added the layers";
    EXPECT_EQ(engine()->LayerCount(), 1 + 8);
    EXPECT_EQ(during.x, before.x);
    EXPECT_EQ(during.y, before.y);
    // The reader that waited catches up at the window's next look at the canvas, a frame or so later.
    const auto middle = [&] {
        return mouse->Current().x == c->width() / 2 && mouse->Current().y == c->height() / 2;
    };
    EXPECT_TRUE(QTest::qWaitFor(middle, 120000))
        << mouse->Current().x << ", " << mouse->Current().y << " against the middle " << c->width() / 2
        << ", " << c->height() / 2;
}

// A file refused on its description names the canvas it declares without building a document of it: File >
// Open of a drawing of the largest canvas whose layers cannot fit names 32760 x 32760 and grows the process
// by well less than an empty document of that canvas takes.
TEST_F(ActionCheck, ADocumentRefusedOnItsDescriptionIsNamedWithoutBuildingItsCanvas)
{
    const QString qvp = ManyLargeLayersQvp(folder() + "/large.qvp", 1000);
    GiveBackFreedMemory();
    ASSERT_TRUE(ResetPeakMemory());
    const int64_t resident = StatusKiB("VmRSS");
    {
        CDovidEngineParam param;
        CDovidEngine empty(param);
        empty.Initialize(32760, 32760, kLayer32Bpp);
    }
    const int64_t canvasKiB = StatusKiB("VmHWM") - resident;
    int64_t grownKiB = 0;
    ASSERT_NO_FATAL_FAILURE(UseWithin(*this, qvp, A::action_FileOpen, uint64_t(600) << 20, grownKiB));
    // What the refusal reads (the description's elements, the canvas widget) takes about 30 MB beside, more
    // under a sanitizer, whose red zones and quarantine keep what it frees resident.
    EXPECT_LT(grownKiB, canvasKiB * 3 / 4 * kShadowFactor)
        << "an empty document of " << canvasKiB << " KiB was built";
    const std::vector<std::string> told = Messages(*this);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(told[0]).startsWith(
        qvp + " could not be opened: its picture of 32760 × 32760 pixels needs at least "))
        << told[0];
}

// A document of one empty layer of the largest canvas, whose canvas alone does not fit in the room left, is
// refused on its description by File > Open, single file or page store, before its canvas is made: the
// need named holds the canvas (its flat preview at a quarter of the size alone is 256 MB) and is the same
// whatever room is left.
TEST_F(ActionCheck, ADocumentWhoseCanvasPassesTheFreeMemoryIsRefusedOnItsDescription)
{
    const QString qvp = ManyLargeLayersQvp(folder() + "/canvas.qvp", 1);
    const QString qvz = LargeEmptyLayersQvz(folder() + "/canvas.qvz", 1);
    for (const QString& path : {qvp, qvz}) {
        SCOPED_TRACE(path.toStdString());
        std::vector<int64_t> needed;
        for (const uint64_t room : {uint64_t(150) << 20, uint64_t(200) << 20}) {
            SCOPED_TRACE(room >> 20);
            const size_t documents = window().Children().size();
            int64_t grownKiB = 0;
            ASSERT_NO_FATAL_FAILURE(UseWithin(*this, path, A::action_FileOpen, room, grownKiB));
            EXPECT_LT(grownKiB >> 10, 60 * kShadowFactor);
            EXPECT_EQ(window().Children().size(), documents);
            const std::vector<std::string> told = Messages(*this);
            ASSERT_EQ(told.size(), 1u);
            const QString text = QString::fromStdString(told[0]);
            EXPECT_TRUE(text.startsWith(
                path + " could not be opened: its picture of 32760 × 32760 pixels needs at least "))
                << told[0];
            const QRegularExpressionMatch sizes =
                QRegularExpression(QStringLiteral("needs at least (\\d+) MB of memory")).match(text);
            ASSERT_TRUE(sizes.hasMatch()) << told[0];
            needed.push_back(sizes.captured(1).toLongLong());
            EXPECT_GE(needed.back(), 256);
        }
        EXPECT_EQ(needed.front(), needed.back()) << "the need is the file's, not the room's";
    }
}

// A document of n colour layers of side x side, written by our own writer, each of one colour with a second
// in one pixel of every tile, so that every tile is kept once open (64 KiB each).
QString PaintedTilesQvp(const QString& path, int n, int side)
{
    CDovidEngineParam param;
    CDovidEngine doc(param);
    doc.Initialize(side, side, kLayer32Bpp);
    for (int i = 0; i < n; ++i) {
        CDovidLayer* layer = i == 0 ? doc.LayerAt(0) : doc.AddLayer32(false, false);
        EXPECT_NE(layer, nullptr);
        if (!layer) break;
        layer->Img32().Fill(TBpp32(1, 2, 3, 255));
        for (int r = 0; r < (side + 127) / 128; ++r)
            for (int c = 0; c < (side + 127) / 128; ++c)
                if (CImage32* tile = layer->Img32().AllocTile(c, r))
                    tile->PixelSet(0, 0, TBpp32(4, 5, 6, 255));
    }
    CQVISaveInfo info;
    EXPECT_TRUE(CDovidFileQVP::Save(&doc, path.toStdWString(), &info));
    return path;
}

// What the budget had free under address-space caps of 3 GB and 2.5 GB of the running program (828 and
// 316 MB), as rooms above what the process holds, the budget's reserve beside.
constexpr uint64_t kRoomOf3GB = uint64_t(828 + 64) << 20;
constexpr uint64_t kRoomOf25GB = uint64_t(316 + 64) << 20;

// Documents whose layers keep far less than their entries store open where they fit: File > Open of two
// one-colour layers of 8192 x 8192 (512 MB of whole tiles stored, a few MB kept) or of thirty of 2048 x
// 2048 opens with every layer and its colour, nothing said, in the rooms a user had under caps of 3 GB and
// 2.5 GB, the larger first: what an open in the larger room leaves behind does not refuse the next. Two
// painted layers of 7168 x 7168 (392 MB of tiles kept) open in the room of 3 GB, first, as a user opens it
// in a program just started: the workers the other opens start keep their stacks, which the program under
// a cap makes smaller than this one does. They are refused in a room of 500 MB free, in the room of 2.5 GB
// and in smaller ones, each naming the same need: more than the tiles the document keeps, less than the room
// its open took, and past what was free in whole MB.
TEST_F(ActionCheck, DocumentsThatFitOpenAndARefusalNamesANeedPastWhatIsFree)
{
    // The program started under a cap keeps two heap arenas; this one started without, and each worker
    // that found the arenas busy would map another 64 MiB of the room.
    mallopt(M_ARENA_MAX, 2);
    const QString large = PaintedLayersQvp(folder() + "/large.qvp", 2, 8192);
    const QString many = PaintedLayersQvp(folder() + "/many.qvp", 30, 2048);
    const QString painted = PaintedTilesQvp(folder() + "/painted.qvp", 2, 7168);
    const struct
    {
        const char* what;
        QString path;
        int side;
        int layers;
        std::vector<uint64_t> opensIn;
        TBpp32 corner;  // of the top layer, at the tile's first pixel
        int64_t mostMB; // the process grows by less, or 0
    } cases[] = {
        {"two painted layers of 7168", painted, 7168, 2, {kRoomOf3GB}, TBpp32(4, 5, 6, 255), 0},
        {"two one-colour layers of 8192",
         large,
         8192,
         2,
         {kRoomOf3GB, kRoomOf25GB},
         TBpp32(1, 2, 3, 255),
         64},
        {"thirty one-colour layers of 2048",
         many,
         2048,
         30,
         {kRoomOf3GB, kRoomOf25GB},
         TBpp32(1, 2, 3, 255),
         64},
    };
    int64_t paintedTookKiB = 0; // of address space, which the rooms bound
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const uint64_t room : c.opensIn) {
            SCOPED_TRACE(room >> 20);
            const size_t documents = window().Children().size();
            int64_t grownKiB = 0;
            GiveBackFreedMemory();
            const int64_t mapped = StatusKiB("VmSize");
            ASSERT_NO_FATAL_FAILURE(UseWithin(*this, c.path, A::action_FileOpen, room, grownKiB));
            if (c.path == painted) paintedTookKiB = StatusKiB("VmSize") - mapped;
            // A layer of one colour keeps no tile, nor do its pyramid's levels, even for the while of the
            // open.
            if (c.mostMB > 0) {
                EXPECT_LT(grownKiB >> 10, c.mostMB * kShadowFactor);
            }
            EXPECT_EQ(Messages(*this), std::vector<std::string>{});
            ASSERT_EQ(window().Children().size(), documents + 1);
            ASSERT_NE(engine(), nullptr);
            ASSERT_EQ(engine()->LayerCount(), c.layers);
            CDovidLayer* top = engine()->LayerAt(c.layers - 1);
            EXPECT_EQ(top->Img32().PixelGet(c.side - 128, c.side - 128), c.corner);
            EXPECT_EQ(top->Img32().PixelGet(c.side - 1, c.side - 1), TBpp32(1, 2, 3, 255));
            // The next open has the room the test gives it: the document closed is gone before it starts.
            use(A::action_FileClose);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle();
        }
    }
    // Every tile of both layers is kept: 64 KiB each.
    constexpr int64_t kKeptMB = 2 * 56 * 56 / 16;
    std::vector<int64_t> needed;
    // The tighter the room, the sooner a count that allocated as the decode does would run short in it. The
    // widest leaves more free than the tiles and grids alone (408 MB), short of the pyramid the refresh
    // builds over them: a count without it would name one MB past what was free there. Under a sanitizer,
    // whose red zones and quarantine the budget does not see, an open that goes that far would pass the
    // room before the budget refuses it, and the sanitizer ends a process whose allocation fails.
    std::vector<uint64_t> rooms = {kRoomOf25GB, uint64_t(340) << 20, uint64_t(300) << 20, uint64_t(250) << 20,
                                   uint64_t(200) << 20};
    if (kShadowFactor == 1) rooms.insert(rooms.begin(), uint64_t(500 + 64) << 20);
    for (const uint64_t room : rooms) {
        SCOPED_TRACE(room >> 20);
        const size_t documents = window().Children().size();
        int64_t grownKiB = 0;
        ASSERT_NO_FATAL_FAILURE(UseWithin(*this, painted, A::action_FileOpen, room, grownKiB));
        EXPECT_EQ(window().Children().size(), documents);
        const std::vector<std::string> told = Messages(*this);
        ASSERT_EQ(told.size(), 1u);
        const QString text = QString::fromStdString(told[0]);
        EXPECT_TRUE(text.startsWith(
            painted + " could not be opened: its picture of 7168 × 7168 pixels needs at least "))
            << told[0];
        const TMemorySaid sizes = MemorySaid(text);
        ASSERT_TRUE(sizes.found) << told[0];
        EXPECT_LE(sizes.freeMB, int64_t(room >> 20) - 64);
        needed.push_back(sizes.needMB);
        EXPECT_GT(needed.back(), kKeptMB) << "the tiles the document keeps, and its grids beside";
        // A sanitizer's allocator maps its heap ahead, in one reservation: what its open maps says nothing.
        if (kShadowFactor == 1) {
            EXPECT_LT(needed.back(), paintedTookKiB >> 10)
                << "the open took " << (paintedTookKiB >> 10) << " MB";
        }
        // Refused only where the need passes what is free, and the two figures read apart.
        EXPECT_GT(needed.back(), sizes.freeMB) << told[0];
    }
    for (const int64_t need : needed)
        EXPECT_EQ(need, needed.front()) << "the need is the file's, not the room's";
}

// A file refused on its description names its canvas width first: a drawing of a thousand empty layers of
// 32760 x 20000 says "32760 × 20000", whatever the room.
TEST_F(ActionCheck, ARefusalOnTheDescriptionNamesTheCanvasWidthByHeight)
{
    const QString qvp = ManyLargeLayersQvp(folder() + "/wide.qvp", 1000, 32760, false, 20000);
    ASSERT_NO_FATAL_FAILURE(ExpectRefusedOnDescription(*this, qvp, A::action_FileOpen, "32760 × 20000",
                                                       {uint64_t(600) << 20, uint64_t(1200) << 20},
                                                       1000 * 3));
}

} // namespace
