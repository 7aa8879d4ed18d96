// File > Open of a native document whose writing into its auto-save meets memory that runs out on a pool
// worker: the open is refused with words, nothing of it stays, and the program goes on (the same file then
// opens).
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMessageBox>

#include <atomic>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/tile_group.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

class OpenWorkerMemory : public vesk::test::UiTest
{
protected:
    OpenWorkerMemory()
    {
        w.resize(900, 700);
        w.show();
    }
    ~OpenWorkerMemory() override { NSetTileEncodeFailProbe(nullptr); }

    // The documents' files in the auto-save folder: the copies and the path files beside them.
    static std::set<std::string> AutoSaveFiles()
    {
        std::set<std::string> out;
        const QDir folder(AQ()->autosaveFolder);
        for (const QString& name : folder.entryList({QStringLiteral("*.qvz"), QStringLiteral("*_path.txt")},
                                                    QDir::Files | QDir::Hidden))
            out.insert(name.toStdString());
        return out;
    }

    // The texts of the message boxes seen since the last call.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) out.push_back(seen.text.toStdString());
        modal.clearSeen();
        return out;
    }

    void Open(const QString& path)
    {
        w.updateMenus();
        ASSERT_TRUE(w.form()->action_FileOpen->isEnabled());
        modal.chooseFile(path);
        modal.pressButton(QMessageBox::Ok);
        w.form()->action_FileOpen->trigger();
        modal.clearAnswers();
    }

    MainWindow w;
};

// Two one-colour layers over several tiles, as the document kinds that File > Open writes into an auto-save.
TEST_F(OpenWorkerMemory, AWorkersRefusedAllocationRefusesTheOpenWithWords)
{
    CDovidEngineParam param;
    CDovidEngine doc{param};
    doc.Initialize(600, 400, kLayer32Bpp);
    ASSERT_NE(doc.AddLayer32(false, false), nullptr);
    for (int i = 0; i < doc.LayerCount(); ++i)
        doc.LayerAt(i)->Img32().Fill(TBpp32(30 + 90 * i, 120, 200, 255));
    const QString qvp = data.root() + QStringLiteral("/flat.qvp"),
                  qvi = data.root() + QStringLiteral("/flat.qvi");
    CQVISaveInfo qvpSave, qviSave;
    ASSERT_TRUE(CDovidFileQVP::Save(&doc, utf8_to_nstring(qvp.toStdString()), &qvpSave));
    ASSERT_TRUE(CDovidFileQVI::Save(&doc, utf8_to_nstring(qvi.toStdString()), &qviSave));

    for (const QString& path : {qvp, qvi}) {
        SCOPED_TRACE(path.toStdString());
        const std::set<std::string> before = AutoSaveFiles();
        const size_t open = w.Children().size();
        // Every tile the workers write finds its memory gone.
        std::atomic<int> refused{0};
        NSetTileEncodeFailProbe([&refused](int, int) -> bool {
            refused.fetch_add(1);
            throw std::bad_alloc();
        });
        Open(path);
        NSetTileEncodeFailProbe(nullptr);
        EXPECT_GT(refused.load(), 0) << "no tile was written on the open";
        EXPECT_EQ(Messages(), std::vector<std::string>{
                                  Trans_StrMain(870).arg(QDir::toNativeSeparators(path)).toStdString()});
        EXPECT_EQ(w.Children().size(), open);
        QCoreApplication::processEvents();
        EXPECT_EQ(AutoSaveFiles(), before);

        // The program goes on: with the memory there the same file opens whole, silently.
        Open(path);
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(w.Children().size(), open + 1);
        const CDovidEngine* e = w.Children().back()->Canvas()->Engine();
        ASSERT_EQ(e->LayerCount(), 2);
        EXPECT_EQ(e->LayerAt(1)->Img32().PixelGet(599, 399).Word(), TBpp32(120, 120, 200, 255).Word());
    }
}

} // namespace
