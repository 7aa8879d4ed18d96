// Native documents through the File menu: a document saved with Save As and opened again with Open holds
// every pixel it had, edge tiles that hold pixels beyond the canvas included.
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>

#include <random>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class NativeFiles : public vesk::test::UiTest
{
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

} // namespace
