#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <thread>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_canvas_size.h"
#include "app/dialogs/dialog_image_size.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/main_texts.h"
#include "app/text/text_dialog.h"
#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

void Undone(CActionCheck& h)
{
    Stroked(h);
    h.use(A::action_EditUndo);
}

void Copied(CActionCheck& h)
{
    PaintedSelection(h);
    h.use(A::action_EditCopy);
}

// A painted selection, with nothing on either clipboard that an earlier copy left.
void EmptyClipboards(CActionCheck& h)
{
    PaintedSelection(h);
    AM()->Clipboard().Clear();
    QGuiApplication::clipboard()->clear();
}

int Width(CActionCheck& h)
{
    return h.engine()->Width();
}
int Height(CActionCheck& h)
{
    return h.engine()->Height();
}

// A text layer above the first: the text tool clicked on the canvas, its text typed into the dialog that
// opens, OK, and the pen chosen again.
void TextLayer(CActionCheck& h)
{
    h.open();
    h.use(A::action_ToolText);
    AnswerWith<DialogText>(h, [](DialogText* d) {
        d->textEdit->setFocus();
        QTest::keyClicks(d->textEdit, QStringLiteral("Title"));
        PressOk(d);
    });
    const QPointF middle(h.engine()->Width() / 2.0, h.engine()->Height() / 2.0);
    h.drag(middle, middle);
    h.use(A::action_ToolBrush);
    ASSERT_TRUE(h.engine()->IncludeTextLayer()) << "the text tool's click added no text layer";
}

const CDovidLayer* TextLayerOf(CActionCheck& h)
{
    CDovidEngine* e = h.engine();
    for (int i = 0; i < e->LayerCount(); ++i)
        if (e->LayerAt(i)->IsText()) return e->LayerAt(i);
    static const CDovidLayer* none = nullptr;
    EXPECT_TRUE(false) << "no text layer";
    return none;
}

// Every pixel of the text layer's image, with its size.
std::vector<uint32_t> TextPixels(CActionCheck& h)
{
    const auto& img = TextLayerOf(h)->Img32();
    std::vector<uint32_t> out = {uint32_t(img.width), uint32_t(img.height)};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            out.push_back(img.PixelGet(x, y).Word());
    return out;
}

// The text layer's pixels and edit count when the text tool had drawn it.
std::vector<uint32_t> gTextPixels;
uint64_t gTextEdits = 0;

const TActionRow kRows[] = {
    {A::action_EditUndo, Stroked, kEffectPixels | kEffectUndo | kEffectCanvasView},
    {A::action_EditRedo, Undone, kEffectPixels | kEffectUndo | kEffectCanvasView},
    {A::action_EditCut, PaintedSelection, kEffectPixels | kEffectUndo},
    // The selected part of the painting, 90 x 70, on the program's own clipboard and on the system's.
    {A::action_EditCopy, EmptyClipboards, kEffectNone,
     [](CActionCheck&) {
         ASSERT_TRUE(AM()->HasClipboardOwn()) << "nothing on the own clipboard";
         EXPECT_EQ(AM()->Clipboard().Document()->Width(), 90);
         EXPECT_EQ(AM()->Clipboard().Document()->Height(), 70);
     }},
    {A::action_EditCopyMerged, EmptyClipboards, kEffectNone,
     [](CActionCheck&) { EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(90, 70)); }},
    {A::action_EditPaste, Copied, kEffectLayers | kEffectUndo},
    {A::action_EditTrimming,
     [](CActionCheck& h) {
         PaintedSelection(h);
         h.answers().pressButton(QMessageBox::Yes);
     },
     kEffectLayers | kEffectUndo | kEffectDialog,
     [](CActionCheck& h) {
         EXPECT_EQ(Width(h), 90);
         EXPECT_EQ(Height(h), 70);
     },
     "Delete Cropped Area?"},
    {A::action_EditRotateLeft, Document, kEffectLayers | kEffectUndo,
     [](CActionCheck& h) { EXPECT_EQ(Width(h), 96); }},
    {A::action_EditRotateRight, Document, kEffectLayers | kEffectUndo,
     [](CActionCheck& h) { EXPECT_EQ(Height(h), 128); }},
    {A::action_EditMirror, Stroked, kEffectPixels | kEffectUndo},
    // Image Size: a new pixel size, every layer resampled, one undo step.
    {A::action_EditResolution,
     [](CActionCheck& h) {
         h.open();
         AnswerWith<DialogCanvasReso2>(h, [](DialogCanvasReso2* d) {
             if (d->checkConstrain->isChecked()) d->checkConstrain->click();
             d->comboWidthUnit->setCurrentIndex(0);
             d->comboHeightUnit->setCurrentIndex(0);
             Type(d->editWidth, QStringLiteral("64"));
             Type(d->editHeight, QStringLiteral("40"));
             d->accept();
         });
     },
     kEffectDialog | kEffectLayers | kEffectUndo,
     [](CActionCheck& h) {
         EXPECT_EQ(Width(h), 64);
         EXPECT_EQ(Height(h), 40);
         EXPECT_EQ(h.engine()->ActiveLayer()->Width(), 64);
     },
     "DialogSizeRows"},
    // Canvas Size: the canvas cut to a typed size, the painting kept at its scale.
    {A::action_EditResize,
     [](CActionCheck& h) {
         Stroked(h);
         AnswerWith<DialogCanvasResize>(h, [](DialogCanvasResize* d) {
             d->comboSize->setCurrentIndex(0);
             d->comboWidthUnit->setCurrentIndex(0);
             d->comboHeightUnit->setCurrentIndex(0);
             Type(d->editWidth, QStringLiteral("100"));
             Type(d->editHeight, QStringLiteral("80"));
             d->accept();
         });
     },
     kEffectDialog | kEffectLayers | kEffectUndo,
     [](CActionCheck& h) {
         EXPECT_EQ(Width(h), 100);
         EXPECT_EQ(Height(h), 80);
         EXPECT_TRUE(h.engine()->ActiveLayer()->SomeTileColored()) << "the painting went";
     },
     "Canvas Size"},
    // Expansion: ten pixels added above, the rest as it was.
    {A::action_EditExpansion,
     [](CActionCheck& h) {
         h.open();
         AnswerWith<DialogCanvasExpansion>(h, [](DialogCanvasExpansion* d) {
             if (!d->checks[0]->isChecked()) d->checks[0]->click();
             d->units[0]->setCurrentIndex(0);
             Type(d->edits[0], QStringLiteral("10"));
             d->accept();
         });
     },
     kEffectDialog | kEffectLayers | kEffectUndo,
     [](CActionCheck& h) {
         EXPECT_EQ(Width(h), 128);
         EXPECT_EQ(Height(h), 106);
     },
     "Canvas Expansion"},
    // OK to the question draws the text layer's image again from its text: its tiles are written anew with
    // the picture the text tool drew.
    {A::action_EditUpdateText,
     [](CActionCheck& h) {
         TextLayer(h);
         gTextPixels = TextPixels(h);
         gTextEdits = TextLayerOf(h)->MaxTileEditCount();
         h.answers().pressButton(QMessageBox::Ok);
     },
     kEffectDialog | kEffectUndo,
     [](CActionCheck& h) {
         EXPECT_GT(TextLayerOf(h)->MaxTileEditCount(), gTextEdits) << "the text's image was not drawn again";
         EXPECT_EQ(TextPixels(h), gTextPixels);
     },
     "Do you want to rasterize and update the images of all text layers"},
};

constexpr const char* kDepthAndGamma =
    "the depth and gamma switches are kept out of the menu: the Edit menu's refresh hides them every time";

const TInertRow kInert[] = {
    {A::action_Edit8bit, TInert::Hidden, kDepthAndGamma},
    {A::action_Edit16bit, TInert::Hidden, kDepthAndGamma},
    {A::action_EditDrawGamma, TInert::Hidden, kDepthAndGamma},
    {A::action_EditLayerGamma, TInert::Hidden, kDepthAndGamma},
};

} // namespace

KV_ACTION_GROUP(menu_Edit, kRows, kInert)

namespace {

using namespace vesk;
using namespace vesk::test;

// The undo bar's buttons follow the history after a stroke and after each click, without any menu being
// opened: a stroke enables Undo, its click takes the stroke back and enables Redo, Redo puts it back.
TEST_F(ActionCheck, TheUndoBarFollowsStrokesAndClicks)
{
    auto* undo = qobject_cast<QToolButton*>(window().barControl(TBarControl::UndoUndo));
    auto* redo = qobject_cast<QToolButton*>(window().barControl(TBarControl::UndoRedo));
    ASSERT_TRUE(undo && redo);
    open();
    EXPECT_FALSE(undo->isEnabled());
    CDovidLayer* layer = engine()->ActiveLayer();
    const TBpp32 blank = layer->Img32().PixelGet(64, 48);
    stroke(QPointF(20, 48), QPointF(110, 48));
    const TBpp32 painted = layer->Img32().PixelGet(64, 48);
    ASSERT_NE(painted, blank);
    EXPECT_TRUE(undo->isEnabled()) << "Undo stays disabled after a stroke";
    EXPECT_FALSE(redo->isEnabled());

    QTest::mouseClick(undo, Qt::LeftButton);
    settle();
    EXPECT_EQ(layer->Img32().PixelGet(64, 48), blank);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled()) << "Redo stays disabled after an undo";

    QTest::mouseClick(redo, Qt::LeftButton);
    settle();
    EXPECT_EQ(layer->Img32().PixelGet(64, 48), painted);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
}

// Canvas Size lets events run while it cuts the layers (its progress bar): the canvas thread, the
// auto-save and pool workers read the document meanwhile, so the document's drawing lock must be held
// throughout, as by every other whole-document command. A timer that fires inside the resize asks
// another thread to take the lock, which must find it held.
TEST_F(ActionCheck, CanvasSizeHoldsTheDocumentLockWhileItsProgressRuns)
{
    open(600, 400);
    for (int i = 0; i < 3; ++i)
        addLayer();
    stroke();
    CDovidEngine* e = engine();
    VormelCanvas* vc = canvas()->Canvas();
    int during = 0, taken = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!vc->Event()->Busy()) return;
        ++during;
        bool got = false;
        std::thread other([&] {
            got = e->DrawLock().try_lock();
            if (got) e->DrawLock().unlock();
        });
        other.join();
        taken += got;
    });
    AnswerWith<DialogCanvasResize>(*this, [&probe](DialogCanvasResize* d) {
        d->comboSize->setCurrentIndex(0);
        d->comboWidthUnit->setCurrentIndex(0);
        d->comboHeightUnit->setCurrentIndex(0);
        Type(d->editWidth, QStringLiteral("300"));
        Type(d->editHeight, QStringLiteral("200"));
        probe.start();
        PressOk(d);
    });
    use(A::action_EditResize);
    probe.stop();
    EXPECT_EQ(e->Width(), 300);
    EXPECT_EQ(e->Height(), 200);
    EXPECT_GT(during, 0) << "no event ran while the canvas was resized";
    EXPECT_EQ(taken, 0) << "another thread took the document during the resize, " << taken << " of " << during
                        << " times";
}

// Every side grown by the most the expansion dialog takes asks for a canvas past the largest a document
// can have. The program must say the step failed and leave everything as it was, the step that Redo
// would bring back included: cutting only the canvas down left layers and a selection of the size asked
// for, larger than the canvas.
TEST_F(ActionCheck, CanvasExpansionPastTheLargestCanvasIsRefusedAndChangesNothing)
{
    open(600, 400);
    addLayer();
    stroke();
    selectRect(100, 80, 200, 120);
    stroke();
    use(A::action_EditUndo);
    const TActionSnapshot was = snapshot(A::action_EditExpansion);
    answers().clearSeen();
    AnswerWith<DialogCanvasExpansion>(*this, [](DialogCanvasExpansion* d) {
        for (int i = 0; i < 4; ++i) {
            if (!d->checks[i]->isChecked()) d->checks[i]->click();
            d->units[i]->setCurrentIndex(0);
            Type(d->edits[i], QStringLiteral("20000"));
        }
        PressOk(d);
    });
    answers().pressButton(QMessageBox::Ok);
    use(A::action_EditExpansion);
    EXPECT_EQ(engine()->Width(), 600);
    EXPECT_EQ(engine()->Height(), 400);
    EXPECT_EQ(engine()->CurrentSelect()->img.width, 600);
    EXPECT_EQ(engine()->ActiveLayer()->Width(), 600);
    const unsigned changed = differences(was, snapshot(A::action_EditExpansion)) &
                             (kEffectLayers | kEffectPixels | kEffectSelection | kEffectUndo);
    EXPECT_EQ(changed, 0u) << effectNames(changed).toStdString();
    EXPECT_TRUE(offered(A::action_EditRedo)) << "the undone stroke can no longer be redone";
    EXPECT_EQ(answers().pending(), 0) << "no failure message came up";
    ASSERT_EQ(answers().seen().size(), 2u);
    EXPECT_EQ(answers().seen()[1].text, Trans_StrMain(700));
}

} // namespace
