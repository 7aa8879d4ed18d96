// Select Next / Previous Frame (Ctrl+Up, Ctrl+Down) step to the neighbouring frame when it is a folder
// whose last active layer has since left it (deleted, its ID perhaps given to a new layer elsewhere, or moved
// out): the folder's own layers stand for it then.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "app/text/text_dialog.h"
#include "engine/command/layer_order.h"
#include "engine/document/engine_animation.h"
#include "tests/app/shell/painting_support.h"

using namespace vesk;

namespace {

class AnimeFolderSteps : public vesk::test::PaintingWindow
{
public:
    // The rows of the table below drive the window as the user does.
    using PaintingWindow::Choose;
    using PaintingWindow::Engine;
    using PaintingWindow::ui;

    CDovidEngineAnimation* Anime() const { return Engine()->Animation(); }
    CDovidEvent* Event() const { return canvas->Canvas()->Event(); }

    // The layer dock's click on a layer.
    void Select(int index)
    {
        Engine()->SetActive(index);
        w.dovidUpdate(0xFFFFFF);
        QApplication::processEvents();
    }
    int IndexOf(int id) const { return Engine()->FindLayerIndexByID(id); }

    // Whether the folder's last active layer is one of the layers inside it.
    bool RemembersOwnLayer(int folderID) const
    {
        const CDovidLayer* folder = Engine()->FindLayerByID(folderID);
        const int remembered = IndexOf(folder->lastActiveChildID);
        return remembered >= 0 && Engine()->LayerTable().ExistsParent(remembered, folderID);
    }

    // Ctrl+Up from the frame below the folder's and Ctrl+Down from the frame above it (from the bottom
    // frame, wrapping, when the folder is the top frame) land on the folder's frame, on a layer inside it.
    void ExpectStepsLandOnFolder(int folderID, const std::string& where)
    {
        const std::vector<int> frames = Anime()->GetFrameLayerIndex();
        const auto at = std::find(frames.begin(), frames.end(), IndexOf(folderID));
        ASSERT_NE(at, frames.end()) << where << ": the folder is no frame";
        const int f = int(at - frames.begin());
        ASSERT_GE(f, 1) << where;
        const int n = int(frames.size());
        const struct
        {
            int from;
            Qt::Key key;
        } steps[] = {{f - 1, Qt::Key_Up}, {(f + 1) % n, Qt::Key_Down}};
        for (const auto& s : steps) {
            Select(frames[size_t(s.from)]);
            ASSERT_EQ(Anime()->ActiveFrame(), s.from) << where;
            Key(s.key, Qt::ControlModifier);
            const std::string step =
                where + (s.key == Qt::Key_Up ? ", Ctrl+Up from frame " : ", Ctrl+Down from frame ") +
                std::to_string(s.from);
            EXPECT_EQ(Anime()->ActiveFrame(), f) << step << ": another frame became active";
            const CDovidLayer* active = Engine()->ActiveLayer();
            ASSERT_NE(active, nullptr) << step;
            EXPECT_TRUE(Engine()->LayerTable().ExistsParent(Engine()->ActiveIndex(), folderID))
                << step << ": the active layer \""
                << std::string(active->Name().begin(), active->Name().end()) << "\" is not inside the folder";
        }
    }
};

// The painter's steps: a text begun inside the folder and cancelled, a text made at the top level (which
// takes the cancelled layer's ID), then Animation Mode.
TEST_F(AnimeFolderSteps, ACancelledTextInsideTheFolderDoesNotLeadTheStepsAway)
{
    w.resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.startupDone(); }, 60000)) << "the start-up did not end";
    Open(200, 150);
    CDovidEngine* e = Engine();
    // Bottom up: Layer1, a folder holding Inside, Top.
    e->AddLayer32(false, false);
    CDovidLayer* folder = e->AddLayerFolder(false, false);
    ASSERT_NE(folder, nullptr);
    const int folderID = folder->ID();
    // Opened in the layer dock, so that a new layer goes inside it.
    folder->SetOpenFolder(true);
    Select(1);
    CDovidLayer* inside = e->AddLayer32(false, false);
    inside->SetParentID(folderID);
    e->SetActive(IndexOf(folderID));
    CDovidLayer* top = e->AddLayer32(false, false);
    const int topID = top->ID();
    ASSERT_EQ(top->ParentID(), -1);
    ASSERT_EQ(e->LayerCount(), 5);

    const QPoint mid(canvas->width() / 2, canvas->height() / 2);
    const auto click = [&] {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent m(type, QPointF(mid), canvas->mapToGlobal(QPointF(mid)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &m);
        }
        QApplication::processEvents();
    };
    ASSERT_TRUE(Choose(ui->action_ToolText));
    Select(IndexOf(folderID));
    modal.answer([](QWidget* m) {
        auto* d = qobject_cast<DialogText*>(m);
        ASSERT_NE(d, nullptr);
        d->SetClock(&vesk::test::TestClock::Read);
        d->textEdit->setPlainText(QStringLiteral("gone"));
        vesk::test::TestClock::Advance(1000);
        d->PreviewTick();
        d->reject();
    });
    click();
    ASSERT_EQ(modal.pending(), 0) << "the text dialog was not opened";
    ASSERT_EQ(e->LayerCount(), 5) << "the cancelled text stayed";

    Select(IndexOf(topID));
    modal.answer([](QWidget* m) {
        auto* d = qobject_cast<DialogText*>(m);
        ASSERT_NE(d, nullptr);
        d->textEdit->setPlainText(QStringLiteral("Title"));
        d->accept();
    });
    click();
    ASSERT_EQ(modal.pending(), 0) << "the text dialog was not opened";
    ASSERT_EQ(e->LayerCount(), 6);
    ASSERT_TRUE(e->ActiveLayer()->IsText());
    ASSERT_EQ(e->ActiveLayer()->ParentID(), -1);
    // The cancelled text, previewed inside the folder, was its last layer; the new text took its ID.
    ASSERT_EQ(e->FindLayerByID(folderID)->lastActiveChildID, e->ActiveLayer()->ID());
    ASSERT_FALSE(RemembersOwnLayer(folderID));
    ASSERT_TRUE(Choose(ui->action_ToolBrush));
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    ASSERT_TRUE(Anime()->Enabled());
    ExpectStepsLandOnFolder(folderID, "after the texts");
}

// Bottom up: Layer0, Layer1, a folder holding Lower and Upper on top; Upper was the last active inside it,
// then left it as the row says.
struct TLeaving
{
    const char* name;
    std::function<void(AnimeFolderSteps&, int upperID, int layer1ID)> leave;
};

class AnimeFolderLeft : public AnimeFolderSteps, public ::testing::WithParamInterface<int>
{
public:
    static const TLeaving kRows[];
};

const TLeaving AnimeFolderLeft::kRows[] = {
    {"deleted",
     [](AnimeFolderSteps& s, int upperID, int) {
         s.Select(s.IndexOf(upperID));
         ASSERT_TRUE(s.Choose(s.ui->action_LayerRemove));
     }},
    {"deleted, its ID given to a new top-level layer",
     [](AnimeFolderSteps& s, int upperID, int layer1ID) {
         s.Select(s.IndexOf(upperID));
         ASSERT_TRUE(s.Choose(s.ui->action_LayerRemove));
         s.Select(s.IndexOf(layer1ID));
         ASSERT_TRUE(s.Choose(s.ui->action_LayerAddARGB));
         ASSERT_EQ(s.IndexOf(upperID), s.IndexOf(layer1ID) + 1) << "the new layer took another ID";
     }},
    {"moved out to the top",
     [](AnimeFolderSteps& s, int upperID, int) {
         const int count = s.Engine()->LayerCount();
         s.Select(s.IndexOf(upperID));
         ASSERT_NE(EventLayerInsert(s.Event(), count, s.IndexOf(upperID), -1), 0);
         ASSERT_EQ(s.IndexOf(upperID), count - 1);
         ASSERT_EQ(s.Engine()->LayerAt(count - 1)->ParentID(), -1);
     }},
};

TEST_P(AnimeFolderLeft, TheStepsLandOnTheNeighbouringFrame)
{
    const TLeaving& row = kRows[GetParam()];
    Open(120, 80);
    CDovidEngine* e = Engine();
    const int layer1ID = e->AddLayer32(false, false)->ID();
    const int folderID = e->AddLayerFolder(false, false)->ID();
    Select(IndexOf(layer1ID));
    CDovidLayer* lower = e->AddLayer32(false, false);
    lower->SetParentID(folderID);
    CDovidLayer* upper = e->AddLayer32(false, false);
    upper->SetParentID(folderID);
    const int upperID = upper->ID();
    ASSERT_EQ(upperID, e->LayerTable().MaxLayerID());
    Select(IndexOf(upperID));
    ASSERT_EQ(e->FindLayerByID(folderID)->lastActiveChildID, upperID);

    row.leave(*this, upperID, layer1ID);
    Select(0);
    ASSERT_FALSE(RemembersOwnLayer(folderID)) << row.name << ": the folder remembers a layer inside it";
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    ExpectStepsLandOnFolder(folderID, row.name);
}

INSTANTIATE_TEST_SUITE_P(Rows, AnimeFolderLeft, ::testing::Range(0, int(std::size(AnimeFolderLeft::kRows))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (const char* c = AnimeFolderLeft::kRows[info.param].name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

} // namespace
