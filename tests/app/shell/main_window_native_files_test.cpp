// Native documents through the File menu: a document saved with Save As and opened again with Open holds
// every pixel it had, edge tiles that hold pixels beyond the canvas included.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "tests/app/shell/painting_support.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class NativeFiles : public vesk::test::UiTest
{
protected:
    // Chooses path in the action's file dialog, as the user does: the action must be offered, and the file
    // must be refused with exactly one warning, leaving the open documents and the active one's layers as
    // they were.
    void ExpectRefused(MainWindow& w, QAction* action, const QString& path)
    {
        WidgetCanvas* active = w.AC();
        ASSERT_NE(active, nullptr);
        const int layers = active->Canvas()->Engine()->LayerCount();
        const size_t open = w.Children().size();
        modal.clearSeen();
        w.updateMenus();
        ASSERT_TRUE(action->isEnabled());
        modal.chooseFile(path);
        modal.pressButton(QMessageBox::Ok);
        action->trigger();
        modal.clearAnswers();
        EXPECT_EQ(w.Children().size(), open);
        EXPECT_EQ(active->Canvas()->Engine()->LayerCount(), layers);
        int warnings = 0;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            warnings += seen.className == QLatin1String("QMessageBox");
        EXPECT_EQ(warnings, 1);
    }
};

TEST_F(NativeFiles, SaveAsThenOpenKeepsEdgeTilesFullOfNoise)
{
    MainWindow w;
    w.resize(900, 700);
    w.show();
    MainWindowForm* ui = w.form();
    WidgetCanvas* c = w.newCanvas(63, 173, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    CImageTile32& image = c->Canvas()->Engine()->LayerAt(0)->Img32();
    // Every tile holds noise to its last byte, beyond the canvas too, as tiles read from files may.
    std::mt19937 rng(5);
    for (int r = 0; r < image.rows; ++r)
        for (int col = 0; col < image.cols; ++col) {
            CImage32* tile = image.AllocTile(col, r);
            ASSERT_NE(tile, nullptr);
            tile->LockPixel();
            auto* bytes = reinterpret_cast<uint8_t*>(tile->PixelAddress(0, 0));
            for (int i = 0; i < CImageTile32::kRunBytes * CImageTile32::kTile; ++i)
                bytes[i] = uint8_t(rng());
            tile->UnlockPixel();
        }
    std::vector<uint32_t> before;
    for (int y = 0; y < 173; ++y)
        for (int x = 0; x < 63; ++x)
            before.push_back(image.PixelGet(x, y).Word());

    for (const char* suffix : {"qvp"}) {
        SCOPED_TRACE(suffix);
        const QString path = data.root() + QStringLiteral("/noise.") + QLatin1String(suffix);
        w.updateMenus();
        ASSERT_TRUE(ui->action_FileSaveAs->isEnabled());
        modal.chooseFile(path);
        ui->action_FileSaveAs->trigger();
        ASSERT_TRUE(QFile::exists(path));

        // A copy, so that the open makes a document of its own rather than showing the one saved.
        const QString copy = data.root() + QStringLiteral("/copy.") + QLatin1String(suffix);
        ASSERT_TRUE(QFile::copy(path, copy));
        const size_t open = w.Children().size();
        w.updateMenus();
        ASSERT_TRUE(ui->action_FileOpen->isEnabled());
        modal.chooseFile(copy);
        ui->action_FileOpen->trigger();
        ASSERT_EQ(w.Children().size(), open + 1);
        const CDovidEngine* e = w.Children().back()->Canvas()->Engine();
        ASSERT_EQ(e->LayerCount(), 1);
        const CImageTile32& read = e->LayerAt(0)->Img32();
        size_t differ = 0;
        for (int y = 0, i = 0; y < 173; ++y)
            for (int x = 0; x < 63; ++x, ++i) {
                // A fully transparent pixel reads back as the zero pixel, whatever its colour was.
                const uint32_t want = (before[size_t(i)] >> 24) == 0 ? 0 : before[size_t(i)];
                differ += read.PixelGet(x, y).Word() != want;
            }
        EXPECT_EQ(differ, 0u);
        for (const vesk::test::TModalSeen& seen : modal.seen())
            EXPECT_NE(seen.className, "QMessageBox") << seen.text.toStdString();
        modal.clearSeen();
    }
}

// A picture whose file names no resolution opens at 96 dpi, and Save As into a native document and Open of a
// copy of it keep that.
TEST_F(NativeFiles, APictureWithoutResolutionKeepsItsDpiThroughANativeDocument)
{
    MainWindow w;
    w.resize(900, 700);
    w.show();
    MainWindowForm* ui = w.form();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    picture.setDotsPerMeterX(0);
    picture.setDotsPerMeterY(0);
    const QString png = data.root() + QStringLiteral("/plain.png");
    ASSERT_TRUE(picture.save(png, "png"));
    modal.chooseFile(png);
    ASSERT_TRUE(vesk::test::ChooseFromMenu(ui->action_FileOpen));
    ASSERT_NE(w.AC(), nullptr);
    ASSERT_EQ(w.AC()->Canvas()->Engine()->Dpi(), 96);

    const QString qvp = data.root() + QStringLiteral("/plain.qvp");
    modal.chooseFile(qvp);
    ASSERT_TRUE(vesk::test::ChooseFromMenu(ui->action_FileSaveAs));
    ASSERT_TRUE(QFile::exists(qvp));
    EXPECT_EQ(w.AC()->Canvas()->Engine()->Dpi(), 96);
    // A copy, so that the open makes a document of its own rather than showing the one saved.
    const QString copy = data.root() + QStringLiteral("/copy.qvp");
    ASSERT_TRUE(QFile::copy(qvp, copy));
    const size_t open = w.Children().size();
    modal.chooseFile(copy);
    ASSERT_TRUE(vesk::test::ChooseFromMenu(ui->action_FileOpen));
    ASSERT_EQ(w.Children().size(), open + 1);
    EXPECT_EQ(w.Children().back()->Canvas()->Engine()->Dpi(), 96);
    for (const vesk::test::TModalSeen& seen : modal.seen())
        EXPECT_NE(seen.className, "QMessageBox") << seen.text.toStdString();
}

// Save As into a folder that is not there (or a file standing where its folder should be) names that
// cause, not a missing permission, and the document keeps its name.
TEST_F(NativeFiles, SaveAsThatFailsNamesTheCause)
{
    MainWindow w;
    w.show();
    MainWindowForm* ui = w.form();
    WidgetCanvas* c = w.newCanvas(16, 16, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    const struct
    {
        QString path;
        const char* cause;
    } cases[] = {
        {data.root() + QStringLiteral("/no/such/folder/a.qvp"), "does not exist"},
        // Not a folder at all: the name is taken by a file.
        {data.root() + QStringLiteral("/plain.txt/a.qvp"), "does not exist"},
    };
    QFile plain(data.root() + QStringLiteral("/plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const auto& row : cases) {
        modal.clearSeen();
        w.updateMenus();
        ASSERT_TRUE(ui->action_FileSaveAs->isEnabled());
        modal.chooseFile(row.path);
        modal.pressButton(QMessageBox::Ok);
        modal.pressButton(QMessageBox::Ok);
        ui->action_FileSaveAs->trigger();
        // The native writer's own error code comes first; the message that names the cause closes the save.
        ASSERT_GE(modal.seen().size(), 2u) << row.path.toStdString();
        const QString text = modal.seen().back().text;
        EXPECT_TRUE(text.contains(QLatin1String(row.cause))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("permission"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(row.path)) << text.toStdString();
        EXPECT_EQ(QString::fromStdWString(c->Canvas()->Engine()->FileName()), QStringLiteral("Untitled"));
    }
}

// Watches a named pipe from a thread of its own: a reader that holds the pipe open (one blocked in open,
// waiting for a writer) is noted and let go with an empty write end, so that a reader that wrongly takes
// the pipe ends instead of holding the test for ever.
class CPipeWatch
{
public:
    explicit CPipeWatch(const QString& path) : path_(QFile::encodeName(path).toStdString()) {}
    ~CPipeWatch()
    {
        stop_ = true;
        thread_.join();
    }
    bool readerSeen() const { return seen_; }

private:
    void run()
    {
        while (!stop_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                seen_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::thread thread_{[this] { run(); }};
};

// A named pipe chosen in File > Open or File > Open As a New Layer is refused at once with a message, and
// nothing reads it: a reader would wait in the pipe's open until some other program wrote to it, and the
// whole program with it.
TEST_F(NativeFiles, APipeIsRefusedWithoutBeingRead)
{
    MainWindow w;
    w.show();
    MainWindowForm* ui = w.form();
    ASSERT_NE(w.newCanvas(16, 16, 72, kLayer32Bpp), nullptr);
    const struct
    {
        QAction* action;
        const char* name;
    } cases[] = {
        {ui->action_FileOpen, "pipe.png"},
        {ui->action_FileOpen, "pipe.psd"},
        {ui->action_FileOpenAsLayer, "pipe.png"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.action->objectName().toStdString() + " " + row.name);
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.name);
        QFile::remove(path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        CPipeWatch watch(path);
        ExpectRefused(w, row.action, path);
        EXPECT_FALSE(watch.readerSeen());
    }
}

// A bitmap whose rows end before its header says (a cut-off download) is refused with a message by File >
// Open and by File > Open As a New Layer: the toolkit's reader would hand back the rows it found with the
// rest of the picture made of stray memory. The same bitmap whole opens on both roads with every pixel.
TEST_F(NativeFiles, ABitmapCutShortIsRefusedAndAWholeOneOpens)
{
    MainWindow w;
    w.show();
    MainWindowForm* ui = w.form();
    ASSERT_NE(w.newCanvas(16, 16, 72, kLayer32Bpp), nullptr);
    QImage picture(24, 20, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(10 * x, 12 * y, (x * y) & 0xFF));
    const struct
    {
        const char* name;
        QImage image;
    } forms[] = {
        {"rgb.bmp", picture},
        {"palette.bmp", picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)},
    };
    for (const auto& form : forms) {
        const QString whole = data.root() + QStringLiteral("/") + QLatin1String(form.name);
        ASSERT_TRUE(form.image.save(whole, "BMP"));
        QFile file(whole);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        // Half the rows are missing.
        const QString cut = data.root() + QStringLiteral("/cut_") + QLatin1String(form.name);
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const qsizetype rows =
            qsizetype(form.image.width()) * (form.image.depth() == 8 ? 1 : 3) * form.image.height() / 2;
        ASSERT_EQ(out.write(bytes.left(bytes.size() - rows)), bytes.size() - rows);
        out.close();
        const QImage expected = form.image.convertToFormat(QImage::Format_RGB32);

        for (QAction* action : {ui->action_FileOpen, ui->action_FileOpenAsLayer}) {
            SCOPED_TRACE(action->objectName().toStdString() + " " + form.name);
            ExpectRefused(w, action, cut);

            const int layers = w.AC()->Canvas()->Engine()->LayerCount();
            const size_t open = w.Children().size();
            modal.clearSeen();
            w.updateMenus();
            ASSERT_TRUE(action->isEnabled());
            modal.chooseFile(whole);
            action->trigger();
            modal.clearAnswers();
            for (const vesk::test::TModalSeen& seen : modal.seen())
                EXPECT_NE(seen.className, "QMessageBox") << seen.text.toStdString();
            const bool asLayer = action == ui->action_FileOpenAsLayer;
            ASSERT_EQ(w.Children().size(), asLayer ? open : open + 1);
            const CDovidEngine* e = w.AC()->Canvas()->Engine();
            ASSERT_EQ(e->LayerCount(), asLayer ? layers + 1 : 1);
            const CDovidLayer* layer = asLayer ? e->ActiveLayer() : e->LayerAt(0);
            ASSERT_NE(layer, nullptr);
            const CImageTile32& read = layer->Img32();
            size_t differ = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    differ += read.PixelGet(x, y).Word() != expected.pixel(x, y);
            EXPECT_EQ(differ, 0u);
        }
    }
}

// The fuzz seeds of the single-file document are what the program's own save writes of trees its own layer
// commands made: each opens through File > Open without a word, with a whole tree. The one seed kept
// broken on purpose is the only one that asks to repair its layers.
TEST_F(NativeFiles, TheDocumentSeedsOpenWholeAndOnlyTheBrokenTreeAsksForRepair)
{
    MainWindow w;
    w.resize(900, 700);
    w.show();
    const QDir seeds(QStringLiteral(KV_TEST_DATA "/../fuzz/corpus/fuzz_qvp_open"));
    const QStringList names = seeds.entryList({QStringLiteral("*.qvp")}, QDir::Files, QDir::Name);
    ASSERT_TRUE(names.contains(QStringLiteral("folder_bits.qvp")) &&
                names.contains(QStringLiteral("broken_tree.qvp")))
        << names.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const bool broken = name.startsWith(QLatin1String("broken_"));
        const size_t open = w.Children().size();
        modal.clearSeen();
        w.updateMenus();
        ASSERT_TRUE(w.form()->action_FileOpen->isEnabled());
        modal.chooseFile(seeds.filePath(name));
        if (broken) modal.pressButton(QMessageBox::Yes);
        w.form()->action_FileOpen->trigger();
        EXPECT_EQ(modal.pending(), 0) << "the repair question did not come";
        modal.clearAnswers();
        ASSERT_EQ(w.Children().size(), open + 1) << "the seed did not open";
        std::vector<std::string> boxes;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) boxes.push_back(seen.text.toStdString());
        EXPECT_EQ(boxes.size(), broken ? 1u : 0u) << (boxes.empty() ? std::string() : boxes.front());
        // Repaired or whole, the tree the window holds stands.
        EXPECT_TRUE(w.AC()->Canvas()->Engine()->LayerTable().CheckLayerRelation());
    }
}

class LinkedFiles : public vesk::test::PaintingWindow
{
};

// A drawing opened through a symbolic link and saved lands in the file the link names, in each format Save
// writes, and the link stays a link: replacing the link with a file of its own would leave the drawing the
// user opened without the new strokes.
TEST_F(LinkedFiles, SaveWritesTheFileTheLinkNames)
{
    for (const char* suffix : {"qvp", "psd", "png"}) {
        SCOPED_TRACE(suffix);
        const QString folder = data.root() + QStringLiteral("/") + QLatin1String(suffix);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/real")));
        const QString target = folder + QStringLiteral("/real/drawing.") + QLatin1String(suffix);
        const QString link = folder + QStringLiteral("/drawing.") + QLatin1String(suffix);

        ASSERT_NE(Open(96, 96), nullptr);
        modal.chooseFile(target);
        modal.accept(); // the format's options, where it asks them
        ASSERT_TRUE(Choose(ui->action_FileSaveAs));
        modal.clearAnswers();
        ASSERT_TRUE(QFile::exists(target));
        // Saved, so closing asks nothing; the drawing is opened again only through the link.
        const size_t open = w.Children().size();
        ASSERT_TRUE(Choose(ui->action_FileClose));
        ASSERT_EQ(w.Children().size(), open - 1);
        ASSERT_TRUE(QFile::link(QStringLiteral("real/drawing.") + QLatin1String(suffix), link));

        modal.chooseFile(link);
        ASSERT_TRUE(Choose(ui->action_FileOpen));
        modal.clearAnswers();
        canvas = w.AC();
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(QString::fromStdWString(Engine()->FileName()), link);
        ASSERT_TRUE(Stroke());
        const int64_t painted = AlphaSum();
        ASSERT_GT(painted, 0);

        modal.clearSeen();
        modal.accept();
        ASSERT_TRUE(Choose(ui->action_FileSave));
        modal.clearAnswers();
        for (const vesk::test::TModalSeen& seen : modal.seen())
            EXPECT_NE(seen.className, "QMessageBox") << seen.text.toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QFileInfo(link).fileName()});

        modal.chooseFile(target);
        ASSERT_TRUE(Choose(ui->action_FileOpen));
        modal.clearAnswers();
        canvas = w.AC();
        ASSERT_EQ(QString::fromStdWString(Engine()->FileName()), target);
        EXPECT_EQ(AlphaSum(), painted);
    }
}

} // namespace
