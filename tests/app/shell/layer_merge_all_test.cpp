// Layer > Merge All through its menu action and dialog, where the options chosen keep every layer of a
// document that is not full: nothing is left to merge, so nothing is done and the user is told why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_layer_merge.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/main_texts.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// The Merge All dialog's options as the test found them, put back when it ends.
struct TMergeOptionsRestored
{
    bool hidden = DialogLayerMerge::gHidden, text = DialogLayerMerge::gText, bg = DialogLayerMerge::gBG;
    ~TMergeOptionsRestored()
    {
        DialogLayerMerge::gHidden = hidden;
        DialogLayerMerge::gText = text;
        DialogLayerMerge::gBG = bg;
    }
};

std::vector<int> LayerIds(const CDovidEngine& e)
{
    std::vector<int> ids;
    for (int i = 0; i < e.LayerCount(); ++i)
        ids.push_back(e.LayerAt(i)->ID());
    return ids;
}

// Merge All of a few layers, every one of which the options keep (hidden layers with "hidden" kept, text
// layers with "text" kept, with the background to be merged too or not), leaves the document as it was:
// no merged layer of the background alone, no undo step, the paper still the document's, and one message
// saying that nothing was left to merge. With one layer that the options do not keep, the merge goes ahead
// as one step, without a word.
TEST_F(ActionCheck, MergeAllWhoseOptionsKeepEveryLayerDoesNothingAndSaysWhy)
{
    const TMergeOptionsRestored options;
    const TBpp32 paper = TBpp32::FromWord(0xFFF0E0D0u);
    const struct
    {
        const char* what;
        bool hidden, text, bg; // the options chosen
        int hiddenLayers, textLayers, shownLayers;
    } cases[] = {
        {"three hidden layers, hidden kept", true, false, false, 3, 0, 0},
        {"three hidden layers, hidden kept, with the background", true, false, true, 3, 0, 0},
        {"two text layers, text kept", false, true, false, 0, 2, 0},
        {"a hidden and a text layer, both kept, with the background", true, true, true, 1, 1, 0},
        {"three hidden layers and one shown, hidden kept", true, false, false, 3, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(64, 64);
        CDovidEngine* e = engine();
        ASSERT_NE(e, nullptr);
        e->SetCheckerBG(false);
        e->SetBackgroundColor(paper);
        // The document's first layer becomes the first of those the case asks for.
        const int layers = c.hiddenLayers + c.textLayers + c.shownLayers;
        while (e->LayerCount() > 1)
            e->DeleteLayerAt(e->LayerCount() - 1);
        for (int i = 1; i < c.hiddenLayers + c.shownLayers; ++i)
            ASSERT_NE(e->AddLayer32(false, false), nullptr);
        for (int i = 0; i < c.textLayers; ++i)
            ASSERT_NE(e->AddLayerText(false, false), nullptr);
        if (c.hiddenLayers + c.shownLayers == 0) e->DeleteLayerAt(0);
        ASSERT_EQ(e->LayerCount(), layers);
        for (int i = 0, hidden = 0; i < e->LayerCount() && hidden < c.hiddenLayers; ++i)
            if (!e->LayerAt(i)->IsText()) {
                e->LayerAt(i)->SetVisible(false);
                ++hidden;
            }
        window().dovidUpdate(DOVID_UPDATE_LAYER_R);
        settle();
        const std::vector<int> ids = LayerIds(*e);
        const CDovidUndo* undo = canvas()->Canvas()->Event()->Undo();
        const int steps = undo->Count();
        const int64_t serial = undo->Serial();
        answers().clearSeen();
        AnswerWith<DialogLayerMerge>(*this, [&c](DialogLayerMerge* d) {
            if (d->hiddenCheck->isChecked() != c.hidden) ClickBox(d->hiddenCheck);
            if (d->textCheck->isChecked() != c.text) ClickBox(d->textCheck);
            if (d->bgCheck->isChecked() != c.bg) ClickBox(d->bgCheck);
            PressOk(d);
        });
        use(A::action_LayerMergeAll);
        if (c.shownLayers == 0) {
            EXPECT_EQ(LayerIds(*e), ids);
            EXPECT_EQ(undo->Count(), steps);
            EXPECT_EQ(undo->Serial(), serial);
            EXPECT_FALSE(e->CheckerBG());
            EXPECT_EQ(e->BackgroundColor().Word(), paper.Word());
            EXPECT_EQ(Messages(*this), std::vector<std::string>{Trans_StrMain(1117).toStdString()});
        } else {
            // The shown layer went into the merged one, beneath the hidden ones kept.
            EXPECT_EQ(e->LayerCount(), c.hiddenLayers + 1);
            EXPECT_TRUE(e->LayerVisible(0));
            EXPECT_EQ(undo->Count(), steps + 1);
            EXPECT_EQ(Messages(*this), std::vector<std::string>{});
        }
    }
}

// Layer > Merge All of a full document whose every layer the chosen options keep (every layer hidden,
// hidden layers kept) has no room for the merged layer: it says why, records no step and leaves every
// layer as it was. With one layer shown the merge goes ahead as one step, without a word.
TEST_F(ActionCheck, MergeAllOfAFullDocumentKeepingEveryLayerSaysWhyAndRecordsNoStep)
{
    const TMergeOptionsRestored options;
    open(64, 64);
    CDovidEngine* e = engine();
    ASSERT_NE(e, nullptr);
    while (e->LayerCount() < CDovidLayerTable::kMaxLayers)
        ASSERT_NE(e->AddLayer32(false, false), nullptr);
    for (int i = 0; i < e->LayerCount(); ++i)
        e->LayerAt(i)->SetVisible(false);
    window().dovidUpdate(DOVID_UPDATE_LAYER_R);
    settle();
    const CDovidUndo* undo = canvas()->Canvas()->Event()->Undo();
    for (const bool allKept : {true, false}) {
        SCOPED_TRACE(allKept ? "every layer kept" : "one layer shown");
        if (!allKept) {
            e->LayerAt(0)->SetVisible(true);
            window().dovidUpdate(DOVID_UPDATE_LAYER_R);
            settle();
        }
        const int steps = undo->Count();
        const int64_t serial = undo->Serial();
        answers().clearSeen();
        AnswerWith<DialogLayerMerge>(*this, [](DialogLayerMerge* d) {
            if (!d->hiddenCheck->isChecked()) ClickBox(d->hiddenCheck);
            PressOk(d);
        });
        use(A::action_LayerMergeAll);
        if (allKept) {
            EXPECT_EQ(e->LayerCount(), CDovidLayerTable::kMaxLayers);
            for (int i = 0; i < e->LayerCount(); ++i)
                EXPECT_FALSE(e->LayerVisible(i)) << i;
            EXPECT_EQ(undo->Count(), steps);
            EXPECT_EQ(undo->Serial(), serial);
            EXPECT_EQ(Messages(*this), std::vector<std::string>{Trans_StrMain(1064).arg(1024).toStdString()});
        } else {
            // The shown layer went into the merged one; the hidden ones stay above it.
            EXPECT_EQ(e->LayerCount(), CDovidLayerTable::kMaxLayers);
            EXPECT_TRUE(e->LayerVisible(0));
            EXPECT_EQ(undo->Count(), steps + 1);
            EXPECT_EQ(Messages(*this), std::vector<std::string>{});
        }
    }
}

} // namespace
