// Documents that ask for more than the program can hold: through File > Open, a page-store file of more
// layers than a document holds opens what fits, says so and keeps its file, and a file whose layers need
// more memory than is free is refused, naming the sizes, with no document left; through Open As a New
// Layer and the layer keys, what does not fit in the document is said, with how many.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QMessageBox>
#include <QTest>

#include <string>
#include <vector>

#include <sys/resource.h>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_open.h"
#include "tests/app/shell/action_check.h"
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
std::vector<std::string> Messages(CActionCheck& h)
{
    std::vector<std::string> texts;
    for (const TModalSeen& seen : h.answers().seen())
        if (seen.className == QLatin1String("QMessageBox")) texts.push_back(seen.text.toStdString());
    return texts;
}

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

// A document of side x side pixels (32760 by default) with one empty colour layer, written by our own
// writer, then given n - 1 more "Layer" elements of its size whose pixel entries name nothing: a few
// kilobytes that ask for a layer's grids and caches n times. With folders the colour layer holds a
// painted pixel and the copies are of a folder above it: n layers, one painted and n - 1 folders.
QString ManyLargeLayersQvp(const QString& path, int n, int side = 32760, bool folders = false)
{
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(side, side, kLayer32Bpp);
        if (folders) {
            doc.LayerAt(0)->Img32().AllocTile(0, 0)->PixelSet(3, 3, TBpp32(1, 2, 3, 255));
            EXPECT_NE(doc.AddLayerFolder(false, false), nullptr);
        }
        CQVISaveInfo info;
        EXPECT_TRUE(CDovidFileQVP::Save(&doc, path.toStdWString(), &info));
    }
    QByteArray bytes = FileBytes(path);
    const auto u32 = [&bytes](int at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    const int xmlSize = int(u32(12));
    std::string xml = bytes.mid(20, xmlSize).toStdString();
    size_t from = xml.find("<Layer ");
    if (folders) from = xml.find("<Layer ", from + 1);
    EXPECT_NE(from, std::string::npos);
    size_t to = xml.find('\n', from);
    if (xml.compare(to - 2, 2, "/>") != 0) to = xml.find("</Layer>", from) + 8;
    std::string layer = xml.substr(from, to - from);
    const size_t bin = layer.find(" bin=\"");
    EXPECT_NE(bin, std::string::npos);
    if (!folders) layer.replace(bin, layer.find('"', bin + 6) - bin + 1, " bin=\"\"");
    std::string more;
    for (int k = folders ? 3 : 2; k <= n; ++k) {
        std::string copy = layer;
        const size_t id = copy.find(" id=\"");
        copy.replace(id, copy.find('"', id + 5) - id + 1, " id=\"" + std::to_string(k) + "\"");
        more += "\n        " + copy;
    }
    xml.insert(to, more);
    QByteArray out = bytes.left(20);
    for (int i = 0; i < 4; ++i)
        out[12 + i] = char(uint32_t(xml.size()) >> (8 * i));
    out += QByteArray::fromStdString(xml);
    out += bytes.mid(20 + xmlSize);
    EXPECT_TRUE(WriteBytes(path, out));
    return path;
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
    }
}

// Sets the address-space limit this far above what the process holds now, for the test's scope.
struct TAddressSpaceAbove
{
    rlimit old{};
    explicit TAddressSpaceAbove(uint64_t bytes)
    {
        getrlimit(RLIMIT_AS, &old);
        rlimit now = old;
        now.rlim_cur = rlim_t(uint64_t(StatusKiB("VmSize")) * 1024 + bytes);
        setrlimit(RLIMIT_AS, &now);
    }
    ~TAddressSpaceAbove() { setrlimit(RLIMIT_AS, &old); }
};

// 300 empty layers of the largest canvas ask for gigabytes in a file of a few kilobytes: with 600 MB left
// to the process the open is refused, naming the canvas and the memory, and no document is left.
TEST_F(ActionCheck, ANativeDocumentPastTheFreeMemoryIsRefusedNamingTheSizes)
{
    const QString path = ManyLargeLayersQvp(folder() + "/large.qvp", 300);
    ASSERT_LT(FileBytes(path).size(), 200000);
    const size_t open = window().Children().size();
    answers().clearSeen();
    answers().chooseFile(path);
    {
        const TAddressSpaceAbove limit(uint64_t(600) << 20);
        use(A::action_FileOpen);
    }
    EXPECT_EQ(window().Children().size(), open);
    const std::vector<std::string> told = Messages(*this);
    ASSERT_EQ(told.size(), 1u);
    const QString text = QString::fromStdString(told[0]);
    EXPECT_TRUE(
        text.startsWith(path + " could not be opened: its picture of 32760 × 32760 pixels needs at least "))
        << told[0];
    const QRegularExpressionMatch sizes =
        QRegularExpression(QStringLiteral("needs at least (\\d+) MB of memory, and only (\\d+) MB are free"))
            .match(text);
    ASSERT_TRUE(sizes.hasMatch()) << told[0];
    EXPECT_GT(sizes.captured(1).toLongLong(), sizes.captured(2).toLongLong());
    EXPECT_LE(sizes.captured(2).toLongLong(), 600);
}

} // namespace
