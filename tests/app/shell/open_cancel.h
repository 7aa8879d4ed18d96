#pragma once
// File > Open cancelled from its progress, as the open tests of several formats do it.

#include <gtest/gtest.h>

#include <QString>

#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {

// File > Open of path as the user does it, with the progress clocks moving on at every reading and the
// Cancel of the progress pressed when it comes up: it came, and the open left no document and said
// nothing.
inline void ExpectOpenCancelled(MainWindow& w, CModalAnswerer& modal, const QString& path)
{
    const size_t open = w.Children().size();
    bool dialogShown = false;
    {
        CTickingClocks clocks;
        modal.clearSeen();
        w.updateMenus();
        modal.chooseFile(path);
        AnswerWithCancel(modal, dialogShown);
        w.form()->action_FileOpen->trigger();
        modal.clearAnswers();
    }
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(w.Children().size(), open);
    for (const TModalSeen& seen : modal.seen())
        EXPECT_NE(seen.className, QLatin1String("QMessageBox")) << seen.text.toStdString();
}

} // namespace vesk::test
