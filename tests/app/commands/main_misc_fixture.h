// The file-command tests: a real main window, the handlers' prompts answered from queues and recorded, a
// scratch folder, and small documents and pictures written there.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <string>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "formats/autosave/auto_save.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {

// A test fills answers and names before it calls a command, and each prompt takes one entry from
// the front. A prompt that finds its queue empty is still recorded, so a test can prove that
// something was asked, or that nothing was.
class MainMiscTest : public UiTest
{
public:
    MainMiscTest()
    {
        // The auto-save files of this test's documents live and go with its scratch folder.
        UseAutoSaveFolders(dir.path() + QStringLiteral("/"));
        window.resize(900, 700);
        window.show();
        TMainMiscPrompts& p = MainMisc::Prompts();
        // With no answer left the question counts as cancelled, so a test that forgets to queue
        // one sees the command stop instead of a crash on an empty deque.
        p.ask = [this](QWidget*, const QString& text, QMessageBox::StandardButtons) {
            asked << text;
            if (answers.empty()) return QMessageBox::Cancel;
            const QMessageBox::StandardButton b = answers.front();
            answers.pop_front();
            return b;
        };
        p.warn = [this](QWidget*, const QString& text) { warnings << text; };
        p.critical = [this](QWidget*, const QString& text, const QString& info) {
            criticals << text + "|" + info;
        };
        // Opening and saving share this one handler and one queue, so names must be queued in the
        // order the prompts appear. The record joins its three parts with bars, which lets a test
        // check the caption with startsWith and the filter with endsWith.
        const auto name = [this](QWidget*, const QString& caption, const QString& start,
                                 const QString& filter) {
            dialogs << caption + "|" + start + "|" + filter;
            if (names.empty()) return QString();
            const QString n = names.front();
            names.pop_front();
            return n;
        };
        p.openName = name;
        p.saveName = name;
        p.folderName = [this](QWidget*) {
            dialogs << QStringLiteral("folder");
            if (names.empty()) return QString();
            const QString n = names.front();
            names.pop_front();
            return n;
        };
    }
    ~MainMiscTest() override
    {
        // The handlers capture this fixture and sit in an object that outlives it, so they have to
        // go before the members they write to are destroyed.
        MainMisc::ResetPrompts();
        for (QMdiSubWindow* sub : window.Central()->mdiArea->subWindowList())
            if (auto* c = qobject_cast<WidgetCanvas*>(sub->widget())) c->DisableAutoSave();
        window.Central()->mdiArea->closeAllSubWindows();
        // Being static, this folder is made when the first fixture ends and stays until the
        // process exits. The engine's auto-save paths are global and would otherwise go on naming
        // the scratch folder that is about to be deleted.
        static QTemporaryDir afterwards;
        UseAutoSaveFolders(afterwards.path() + QStringLiteral("/"));
    }
    // The base must end with a slash, because the folder names are simply appended to it.
    static void UseAutoSaveFolders(const QString& base)
    {
        AQ()->autosaveFolder = base + QStringLiteral("autosave/");
        AQ()->autosaveBackupFolder = base + QStringLiteral("autosave_backup/");
        PrepareAutoSaveFolder(AQ()->autosaveFolder.toStdWString());
        QDir().mkpath(AQ()->autosaveBackupFolder);
    }

    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    std::wstring WPath(const QString& name) const { return Path(name).toStdWString(); }

    // A picture file of w x h in the format of its suffix, every pixel the colour; dpm 0 leaves the writer's.
    QString Picture(const QString& name, int w, int h, QRgb colour = 0xFF336699, int dpm = 0)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        if (dpm > 0) {
            image.setDotsPerMeterX(dpm);
            image.setDotsPerMeterY(dpm);
        }
        // A null format lets Qt choose the writer from the suffix; a name without one has nothing
        // to choose by and is written as PNG.
        const QString path = Path(name);
        EXPECT_TRUE(image.save(path, QFileInfo(name).suffix().isEmpty() ? "png" : nullptr))
            << name.toStdString();
        return path;
    }

    int Canvases() const
    {
        return window.Central() ? int(window.Central()->mdiArea->subWindowList().size()) : 0;
    }
    static CDovidEngine* Engine(WidgetCanvas* c) { return c->Canvas()->Engine(); }

    // A canvas of the main window made as File > New makes it.
    WidgetCanvas* NewCanvas(int w, int h) { return window.newCanvas(w, h, 72, kLayer32Bpp); }

    // Declared before the window, so it is destroyed after it and the documents' files keep their
    // folder while the window is torn down.
    QTemporaryDir dir;
    MainWindow window;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> names;
    QStringList asked, warnings, criticals, dialogs;
};

} // namespace vesk::test
