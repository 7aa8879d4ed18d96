// The text tool's dialog on real documents of the main window: a new text from a click of the text tool
// on the canvas, the dialog of an existing text layer from the layer list, and a text object of a vector
// layer; the preview on a settable clock goes to the edited item, Cancel puts it back, OK is one step.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "app/canvas/widget_canvas.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/text/text_dialog.h"
#include "app/widgets/panel_registry.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/text/text_balloon.h"

using namespace vesk;

namespace {

class MainWindowText : public vesk::test::UiTest
{
protected:
    MainWindowText()
    {
        w.resize(1000, 700);
        w.show();
        // The delayed start builds the font list; the start-up's last phases select the brush tool.
        QTRY_VERIFY_WITH_TIMEOUT(w.startupDone(), 5000);
        EXPECT_FALSE(DialogText::g_firstTextDialog);
        c = w.newCanvas(200, 150, 72, kLayer32Bpp);
        QApplication::processEvents();
    }
    ~MainWindowText() override { AM()->Tool()->SetBrushPen(); }

    CDovidEngine* Engine() const { return c->Canvas()->Engine(); }
    int Steps() const { return c->Canvas()->Data()->Undo()->Count(); }
    void Mouse(QEvent::Type type, QPoint pos)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(pos), c->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(c, &e);
    }
    // A text layer above the others holding the text, rendered; its index.
    int AddText(const wchar_t* line)
    {
        int index = -1;
        CDovidLayer* l = Engine()->AddLayerText(true, false, &index);
        l->Text().TB().SetFont(L"DejaVu Sans", 0);
        l->Text().TB().AddLine(line);
        l->Text().TB().cs = 12;
        l->UpdateText();
        return index;
    }
    static DialogText* Dialog(QWidget* modal)
    {
        auto* d = qobject_cast<DialogText*>(modal);
        EXPECT_NE(d, nullptr);
        if (d) d->SetClock(&test::TestClock::Read);
        return d;
    }
    static uint64_t Sum(const CImageTile32& image)
    {
        uint64_t s = uint64_t(image.width) * 1000003 + uint64_t(image.height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                s = s * 31 + image.PixelGet(x, y).Word();
        return s;
    }

    MainWindow w;
    WidgetCanvas* c = nullptr;
};

// The index of the family in the text dialog's font list, or -1.
int FamilyIndex(const QString& family)
{
    int index = -1;
    DialogText::FontExists(family.toStdWString(), &index);
    return index;
}

// The font list's last family that the machine gives under its own name, for the program's own texts; it is
// not the list's first, so a start there is no start at index 0. Apply sets it (a window's start sets the
// language's font); the application's font comes back with the object.
struct TInterfaceFamily
{
    TInterfaceFamily()
    {
        for (size_t i = DialogText::g_fontListName.size(); i-- > 2 && family.isEmpty();) {
            const QString name = QString::fromStdWString(DialogText::g_fontListName[i]);
            if (QFontInfo(QFont(name)).family() == name) family = name;
        }
        Apply();
    }
    ~TInterfaceFamily() { QApplication::setFont(saved); }
    void Apply() const
    {
        if (!family.isEmpty()) QApplication::setFont(QFont(family));
    }
    QFont saved = QApplication::font();
    QString family;
};

// As the user picks a family: the font box takes the focus and the arrow key moves to the family above the
// one shown. The family now shown.
QString PickFamilyAbove(DialogText* d)
{
    d->fontCombo->setFocus();
    QTest::keyClick(d->fontCombo, Qt::Key_Up);
    return d->fontCombo->currentText();
}

// A click of the text tool opens the dialog on a new text layer at the release point; the preview shows a
// second after the last keystroke; OK keeps the layer as one undo step named after its first line.
TEST_F(MainWindowText, ClickOfTheTextToolAddsATextLayer)
{
    ASSERT_NE(c, nullptr);
    w.setTool(14);
    ASSERT_TRUE(AM()->Tool()->IsText());
    const int layers = Engine()->LayerCount(), steps = Steps();
    std::vector<nstring> seenBefore, seenAfter;
    modal.answer([&](QWidget* m) {
        DialogText* d = Dialog(m);
        CDovidLayer* layer = Engine()->ActiveLayer();
        d->textEdit->setPlainText(QStringLiteral("Hello\nWorld"));
        test::TestClock::Advance(999);
        d->PreviewTick();
        seenBefore = layer->Text().TB().GetLines();
        test::TestClock::Advance(1);
        d->PreviewTick();
        seenAfter = layer->Text().TB().GetLines();
        d->accept();
    });
    const QPoint at(c->width() / 2, c->height() / 2);
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
    ASSERT_EQ(modal.pending(), 0) << "the dialog was opened";
    EXPECT_TRUE(seenBefore.empty()) << "no preview before the second is over";
    EXPECT_EQ(seenAfter, (std::vector<nstring>{L"Hello", L"World"}));

    ASSERT_EQ(Engine()->LayerCount(), layers + 1);
    CDovidLayer* layer = Engine()->ActiveLayer();
    ASSERT_TRUE(layer->IsText());
    EXPECT_EQ(layer->Name(), L"Hello");
    double ix = 0, iy = 0;
    const double r = c->devicePixelRatioF();
    c->Canvas()->View()->ClientToImage(at.x() * r, at.y() * r, ix, iy);
    EXPECT_EQ(layer->Text().OfsX(), int(ix));
    EXPECT_EQ(layer->Text().OfsY(), int(iy));
    EXPECT_EQ(Steps(), steps + 1);
    c->Canvas()->OnUndo();
    EXPECT_EQ(Engine()->LayerCount(), layers);
}

TEST_F(MainWindowText, CancelOfANewTextRemovesItsLayer)
{
    Engine()->AddLayer32(true, false);
    Engine()->SetActive(0);
    w.setTool(14);
    const int layers = Engine()->LayerCount(), steps = Steps();
    modal.answer([&](QWidget* m) {
        DialogText* d = Dialog(m);
        d->textEdit->setPlainText(QStringLiteral("gone"));
        test::TestClock::Advance(1000);
        d->PreviewTick();
        d->reject();
    });
    const QPoint at(c->width() / 2, c->height() / 2);
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(Engine()->LayerCount(), layers);
    EXPECT_EQ(Engine()->ActiveIndex(), 0);
    EXPECT_EQ(Steps(), steps);
}

// The dialog of a text layer that is not the active one previews into that layer only; Cancel puts it back
// exactly and OK records one step that undo takes back.
TEST_F(MainWindowText, PreviewGoesToTheEditedLayer)
{
    const int edited = AddText(L"first");
    const int other = AddText(L"other");
    Engine()->SetActive(other);
    CDovidLayer* layer = Engine()->LayerAt(edited);
    CDovidLayer* active = Engine()->LayerAt(other);
    const uint64_t image = Sum(layer->Img32()), activeImage = Sum(active->Img32());
    WidgetLayerList* list = Man()->Layer()->list;

    for (bool ok : {false, true}) {
        const int steps = Steps();
        double previewed = 0;
        modal.answer([&](QWidget* m) {
            DialogText* d = Dialog(m);
            d->sizeCombo->setEditText(QStringLiteral("40"));
            d->textEdit->setPlainText(QStringLiteral("changed"));
            test::TestClock::Advance(1000);
            d->PreviewTick();
            previewed = layer->Text().TB().cs;
            EXPECT_NE(Sum(layer->Img32()), image);
            if (ok)
                d->accept();
            else
                d->reject();
        });
        list->PropPopup(edited);
        EXPECT_EQ(previewed, 40.0);
        EXPECT_EQ(active->Text().TB().FirstLine(), L"other") << "the active text is left alone";
        EXPECT_EQ(Sum(active->Img32()), activeImage);
        if (!ok) {
            EXPECT_EQ(layer->Text().TB().cs, 12.0);
            EXPECT_EQ(layer->Text().TB().FirstLine(), L"first");
            EXPECT_EQ(Sum(layer->Img32()), image);
            EXPECT_EQ(Steps(), steps);
        } else {
            EXPECT_EQ(layer->Text().TB().FirstLine(), L"changed");
            EXPECT_EQ(layer->Name(), L"changed");
            EXPECT_EQ(Steps(), steps + 1);
            c->Canvas()->OnUndo();
            layer = Engine()->LayerAt(edited);
            EXPECT_EQ(layer->Text().TB().FirstLine(), L"first");
        }
    }
}

// A colour chosen in a swatch is previewed at the next tick, without waiting for the second.
TEST_F(MainWindowText, AColourPickPreviewsAtOnce)
{
    const int edited = AddText(L"colour");
    Engine()->SetActive(edited);
    CDovidLayer* layer = Engine()->LayerAt(edited);
    uint32_t previewed = 0;
    modal.answer([&](QWidget* m) {
        DialogText* d = Dialog(m);
        d->PreviewTick(); // the load's own change
        test::TestClock::Advance(1000);
        d->PreviewTick();
        QTimer::singleShot(0, [] {
            auto* colours = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(colours, nullptr);
            colours->setCurrentColor(QColor(10, 200, 30));
            colours->accept();
        });
        QTest::mouseClick(d->textColor, Qt::LeftButton);
        d->PreviewTick();
        previewed = layer->Text().TB().color.Word();
        d->reject();
    });
    w.editText(edited, -1);
    EXPECT_EQ(previewed, 0xFF0AC81Eu);
    EXPECT_EQ(layer->Text().TB().color.Word(), 0xFF000000u) << "Cancel restores the colour";
}

// A text object of a vector layer: Cancel restores its block and colour, OK records it as one step.
TEST_F(MainWindowText, TextObjectOfAVectorLayer)
{
    int index = -1;
    CDovidLayer* vector = Engine()->AddLayerVector(true, false, &index);
    CDovidVector* v = vector->Vector().List().Add();
    v->prop.type = VectorText;
    v->prop.color = TBpp32::FromWord(0xFF0000FF);
    v->text.SetFont(L"DejaVu Sans", 0);
    v->text.AddLine(L"object");
    v->text.color = v->prop.color;
    v->UpdateText();

    for (bool ok : {false, true}) {
        const int steps = Steps();
        modal.answer([&](QWidget* m) {
            DialogText* d = Dialog(m);
            d->textEdit->setPlainText(QStringLiteral("edited"));
            gTextColor = TBpp32::FromWord(0xFF00FF00);
            test::TestClock::Advance(1000);
            d->PreviewTick();
            EXPECT_EQ(v->text.FirstLine(), L"edited");
            if (ok)
                d->accept();
            else
                d->reject();
        });
        w.editText(index, 0);
        EXPECT_EQ(v->text.FirstLine(), ok ? L"edited" : L"object");
        EXPECT_EQ(v->prop.color.Word(), ok ? 0xFF00FF00u : 0xFF0000FFu);
        EXPECT_EQ(Steps(), steps + (ok ? 1 : 0));
    }
}

// With nothing stored, a new text is set in the family the program's own texts use, not in the list's first
// family (a symbol font on many machines); once the user picks one, the next text starts with that one.
TEST_F(MainWindowText, ANewTextStartsInTheInterfaceFamilyUntilOneIsPicked)
{
    // An interface family that is not the list's first, so that the start cannot be the first by chance.
    const TInterfaceFamily ui;
    ASSERT_FALSE(ui.family.isEmpty());
    // The run starts as on a settings file that holds no font, whatever earlier tests of the process left.
    w.settings()->remove(QStringLiteral("text"));
    DialogText::gFontChosen = false;
    DialogText::gLastFontIndex = 0;
    w.setTool(14);

    QString started, picked;
    auto typeText = [&](bool pick) {
        modal.answer([&, pick](QWidget* m) {
            DialogText* d = Dialog(m);
            started = d->fontCombo->currentText();
            if (pick) picked = PickFamilyAbove(d);
            QTest::keyClicks(d->textEdit, QStringLiteral("Hello painter"));
            QTest::mouseClick(d->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        const QPoint at(c->width() / 2, c->height() / 2);
        Mouse(QEvent::MouseButtonPress, at);
        Mouse(QEvent::MouseButtonRelease, at);
        EXPECT_EQ(modal.pending(), 0) << "the dialog was opened";
        const CDovidLayer* layer = Engine()->ActiveLayer();
        EXPECT_TRUE(layer->IsText());
        EXPECT_EQ(layer->Text().TB().FirstLine(), L"Hello painter");
        const QString font = QString::fromStdWString(layer->Text().TB().font);
        c->Canvas()->OnUndo(); // the next click makes a new text instead of opening this one
        return font;
    };
    EXPECT_EQ(typeText(false), ui.family);
    EXPECT_EQ(started, ui.family);
    EXPECT_EQ(typeText(true), picked);
    ASSERT_NE(picked, ui.family);
    EXPECT_EQ(typeText(false), picked);
    EXPECT_EQ(started, picked);
}

// Whole runs of the program on one settings file: a window that reads it at its start, the text tool's
// first text, and the close that writes it.
class MainWindowTextRuns : public vesk::test::UiTest
{
protected:
    MainWindowTextRuns()
    {
        // The list the first window's start would build; the interface family is chosen from it.
        DialogText::InitFontList();
        ui = std::make_unique<TInterfaceFamily>();
    }
    ~MainWindowTextRuns() override
    {
        AQ()->closing = false;
        QFile::remove(ConfigPath());
        AM()->Tool()->SetBrushPen();
    }
    static QString ConfigPath() { return AQ()->dataFolder + "Config.ini"; }

    // One run: the family the first text's dialog starts with. In the dialog, pick runs before the text is
    // typed and OK clicked.
    QString Run(const std::function<void(DialogText*)>& pick = {})
    {
        // What a new process starts with; the settings file decides the rest.
        DialogText::gLastFontIndex = 0;
        DialogText::gFontChosen = false;
        QString shown;
        {
            MainWindow w;
            w.resize(1000, 700);
            w.show();
            [&] { QTRY_VERIFY_WITH_TIMEOUT(w.startupDone(), 5000); }();
            ui->Apply();
            WidgetCanvas* c = w.newCanvas(200, 150, 72, kLayer32Bpp);
            if (!c) {
                ADD_FAILURE() << "no canvas";
                return shown;
            }
            QApplication::processEvents();
            w.setTool(14);
            modal.answer([&](QWidget* m) {
                auto* d = qobject_cast<DialogText*>(m);
                if (!d) {
                    ADD_FAILURE() << "not the text dialog";
                    m->close();
                    return;
                }
                shown = d->fontCombo->currentText();
                if (pick) pick(d);
                QTest::keyClicks(d->textEdit, QStringLiteral("run"));
                QTest::mouseClick(d->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
            const QPoint at(c->width() / 2, c->height() / 2);
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(type, QPointF(at), c->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
                QApplication::sendEvent(c, &e);
            }
            EXPECT_EQ(modal.pending(), 0) << "the dialog was opened";
            modal.pressButton(QMessageBox::No); // the new text is not saved
            EXPECT_TRUE(w.close());
            modal.clearAnswers();
        }
        AQ()->closing = false;
        return shown;
    }

    std::unique_ptr<TInterfaceFamily> ui;
};

// The family picked in one run is where the first text of the next run starts; with a new settings file the
// start is the interface's family.
TEST_F(MainWindowTextRuns, APickedFamilyIsTheStartOfTheNextRun)
{
    ASSERT_FALSE(ui->family.isEmpty());
    QFile::remove(ConfigPath());
    EXPECT_EQ(Run().toStdString(), ui->family.toStdString()) << "a new settings file";
    QString picked;
    EXPECT_EQ(Run([&](DialogText* d) { picked = PickFamilyAbove(d); }).toStdString(),
              ui->family.toStdString());
    ASSERT_FALSE(picked.isEmpty());
    ASSERT_NE(picked, ui->family);
    {
        QSettings s(ConfigPath(), QSettings::IniFormat);
        EXPECT_EQ(s.value("text/fontIndex").toInt(), FamilyIndex(picked)) << "the stored index is kept";
    }
    EXPECT_EQ(Run().toStdString(), picked.toStdString());
}

// A stored family is found by its name wherever the list has it by then; where the stored keys name no
// family of the list, the start is the interface's family, and a run without a choice keeps what was stored.
TEST_F(MainWindowTextRuns, AStoredFamilyIsFoundByItsName)
{
    ASSERT_FALSE(ui->family.isEmpty());
    // A family that is neither the interface's nor the list's first.
    const int chosen = FamilyIndex(ui->family) - 1;
    ASSERT_GT(chosen, 0);
    const QString family = QString::fromStdWString(DialogText::g_fontListName[size_t(chosen)]);
    const struct
    {
        const char* name;
        QString storedName; // null: no name stored
        int storedIndex;
        QString start;
    } cases[] = {
        // A family installed since moved the chosen one along the list.
        {"the list changed", family, 0, family},
        {"the family was removed", QStringLiteral("No Such Family Installed"), chosen, ui->family},
        // A file of a version that kept the index alone, which it wrote without a choice too.
        {"only an index", QString(), chosen, ui->family},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(ConfigPath());
        {
            QSettings s(ConfigPath(), QSettings::IniFormat);
            if (!k.storedName.isNull()) s.setValue("text/fontName", k.storedName);
            s.setValue("text/fontIndex", k.storedIndex);
        }
        EXPECT_EQ(Run().toStdString(), k.start.toStdString());
        QSettings s(ConfigPath(), QSettings::IniFormat);
        EXPECT_EQ(s.value("text/fontName").toString().toStdString(), k.storedName.toStdString());
    }
}

} // namespace
