// Canvas widgets over the shared manager, headless: the offscreen application, a data folder of the test
// program's own (so the auto-save folders are temporary), a fixed clock for new document ids, and an
// answerer for the save question.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "engine/document/engine.h"
#include "engine/undo/undo_history.h"
#include "tests/app/glue/qt_glue_fixture.h"
#include "vesk/core/string_convert.h"

namespace vesk::test {

struct IdClock
{
    static inline uint64_t seconds = 1800000000;
    static uint64_t Read() { return seconds; }
};

// Answers the next message box with the button, from the event loop the box runs; counts the boxes.
class MessageBoxAnswer
{
public:
    explicit MessageBoxAnswer(QMessageBox::StandardButton b) : button(b)
    {
        QTimer::singleShot(0, [this] { Answer(); });
    }
    int asked = 0;

private:
    void Answer()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++asked;
            box->button(button)->click();
            return;
        }
        if (++tries < 50) QTimer::singleShot(10, [this] { Answer(); });
    }
    QMessageBox::StandardButton button;
    int tries = 0;
};

class CanvasWidgetTest : public ::testing::Test
{
public:
    CanvasWidgetTest()
    {
        ProgramDataHome();
        GlueApp();
        WidgetCanvas::SetIdClock(&IdClock::Read);
        ClearFolder(AQ()->autosaveFolder);
        ClearFolder(AQ()->autosaveBackupFolder);
    }
    ~CanvasWidgetTest() override { WidgetCanvas::SetIdClock(nullptr); }

    static void ClearFolder(const QString& folder)
    {
        QDir d(folder);
        for (const QString& f : d.entryList(QDir::Files))
            d.remove(f);
    }
    static QStringList Files(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    // A new document of 64 x 64 with its auto-save file set up.
    std::unique_ptr<WidgetCanvas> NewCanvas(bool autoSave = true)
    {
        auto w = std::make_unique<WidgetCanvas>(nullptr);
        w->Canvas()->Initialize(64, 64, 350);
        w->resize(200, 150);
        if (autoSave) {
            nstring qvz, side;
            w->AutoSavePath(qvz, side);
            EXPECT_TRUE(w->Canvas()->SetupAutoSaveFromEngine(side, qvz, nullptr));
        }
        return w;
    }
    static void Edit(WidgetCanvas& w)
    {
        VormelData* d = w.Canvas()->Data();
        ASSERT_TRUE(d->Undo()->PushUndoBG(d->Engine(), "edit"));
    }
    static QString Name(const WidgetCanvas& w, const char* suffix) { return w.AutoSaveFolder() + suffix; }
};

} // namespace vesk::test
