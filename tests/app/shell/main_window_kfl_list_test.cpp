// The installed-filter list through the main window's filter command: a package in the user's filter
// folder applied to a real canvas as one undo step, and the list's log lines in the script editor.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/kfl/dialog_kfl_editor.h"
#include "app/kfl/dialog_kfl_list.h"
#include "app/kfl/kfl_samples.h"
#include "app/kfl/widget_kfl.h"
#include "app/kfl/widget_kfl_param.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/support/ui_harness.h"
#include "tests/kfl/package/zip_support.h"

using namespace vesk;
using kfl_test::NBytes;

namespace {

// Shared by the canvas, the pattern and the clamping in MosaicAt, which must agree. 64 is no
// multiple of the cell size 5, so the last cells hang over the edge.
constexpr int kW = 64, kH = 64;

// A test picture with varied colour and alpha. The casts keep the low 8 bits: at (7, 3) the first
// channel is 292, stored as 36, and alpha is 128 + 49 = 177. Where x + y is a multiple of 7 alpha
// is 0, which exercises the alpha weighting.
TBpp32 Pattern(int x, int y)
{
    return TBpp32(uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 29), uint8_t(x * y * 3),
                  uint8_t((x + y) % 7 == 0 ? 0 : 128 + (x * 7) % 128));
}

// The mosaic in plain C++: each cell the alpha-weighted mean colour and the mean alpha, edges clamped.
TBpp32 MosaicAt(int x, int y, int cell)
{
    // Rounds down to the cell's corner: with cell 5, x = 7 gives 5.
    const int x0 = x / cell * cell, y0 = y / cell * cell;
    uint32_t s[4] = {0, 0, 0, 0};
    for (int i = 0; i < cell; ++i)
        for (int j = 0; j < cell; ++j) {
            // At x0 = 60 the samples are 60 to 64, and 64 is clamped to 63, so the last column
            // counts twice.
            const TBpp32 c = Pattern(std::clamp(x0 + i, 0, kW - 1), std::clamp(y0 + j, 0, kH - 1));
            s[0] += uint32_t(c.b) * c.a;
            s[1] += uint32_t(c.g) * c.a;
            s[2] += uint32_t(c.r) * c.a;
            s[3] += c.a;
        }
    // A fully transparent cell has no mean colour, and the divisions below would divide by zero.
    if (!s[3]) return TBpp32(0, 0, 0, 0);
    // Colour is divided by the alpha sum, alpha by the sample count. Both round down, and the test
    // compares whole pixels, so the rounding has to match the filter's.
    return TBpp32(uint8_t(s[0] / s[3]), uint8_t(s[1] / s[3]), uint8_t(s[2] / s[3]),
                  uint8_t(s[3] / uint32_t(cell * cell)));
}

class MainWindowKflList : public vesk::test::UiTest
{
protected:
    // ASSERT macros cannot be used in a constructor, so each test checks the canvas itself.
    MainWindowKflList()
    {
        w.resize(900, 700);
        w.show();
        canvas = w.newCanvas(kW, kH, 72, kLayer32Bpp);
    }
    // Writes a zip package with a script and its strings into the user's filter folder. Call it
    // before the dialog opens; the file is closed, and so flushed, on return.
    void Package(const QString& name, const std::string& script)
    {
        kfl_test::TZipLayout layout;
        layout.items = {
            {"f/f.kfl", NBytes(script)},
            {"f/strings.json", NBytes("{\"en\": {\"TITLE_MOSAIC\": \"Mosaic\", \"LABEL_SIZE\": \"Size\"}}")}};
        const std::vector<uint8_t> bytes = kfl_test::NWriteZip(layout);
        QDir().mkpath(w.paths().folderFilterKaf);
        QFile f(QDir(w.paths().folderFilterKaf).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    CDovidEngine* E() { return canvas->Canvas()->Engine(); }
    CDovidUndo* Undo() { return canvas->Canvas()->Event()->Undo(); }
    CDovidLayer* Layer() { return E()->LayerAt(E()->ActiveIndex()); }

    MainWindow w;
    WidgetCanvas* canvas = nullptr;
};

// visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the list
// widget.
void ClickCard(DialogKFLList* dialog, int row)
{
    QListWidget* list = dialog->List()->List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

} // namespace

TEST_F(MainWindowKflList, MosaicPackageAppliesAsOneUndoStep)
{
    ASSERT_NE(canvas, nullptr);
    Package(QStringLiteral("a_mosaic.kaf"), kfl_samples::g_kfl_script_mosaic);
    // The unknown call stands on the script's second line, hence the "ParseError:2:" expected
    // below.
    Package(QStringLiteral("b_broken.kaf"), "def result_u8 |x, y| {\n  nosuch(x)\n}\n");
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            Layer()->Img32().PixelSet(x, y, Pattern(x, y));
    E()->LayerTable().ClearSelected();
    E()->LayerTable().SetSelected(E()->ActiveIndex(), true);
    // The editor must exist before the dialog runs, because log lines sent earlier are dropped.
    w.form()->action_FilterKFLEditor->trigger();
    ASSERT_NE(w.kflEditor(), nullptr);
    const int head = Undo()->Head();

    bool answered = false;
    // Registered before the command, which returns only after the dialog has been answered.
    modal.answer([&](QWidget* widget) {
        auto* dialog = qobject_cast<DialogKFLList*>(widget);
        ASSERT_NE(dialog, nullptr);
        answered = true;
        // The broken package's error reaches the editor's output; the mosaic loads with its size slider.
        ClickCard(dialog, 1);
        ClickCard(dialog, 0);
        ASSERT_EQ(dialog->Panel()->Params().size(), 1u);
        EXPECT_EQ(dialog->Panel()->GetTitle(), QStringLiteral("Mosaic"));
        auto* slider = static_cast<WidgetParamSlider*>(dialog->Panel()->Params()[0]);
        // The slider position that the panel maps to a cell of 5 pixels.
        int position = -1;
        // Tries positions until one yields 5. ApplyTo writes into a copy of the parameter, so the
        // program's own stays unchanged.
        for (int p = slider->Slider()->minimum(); p <= slider->Slider()->maximum() && position < 0; ++p) {
            slider->Slider()->setValue(p);
            kfl_binary::ParamInfo info = dialog->Panel()->Program()->params[0];
            slider->ApplyTo(info);
            if (int32_t(info.values[0]) == 5) position = p;
        }
        ASSERT_GE(position, 0);
        slider->Slider()->setValue(position);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (dialog->isVisible()) dialog->reject();
    });
    w.onFilterKFLDialog();
    ASSERT_TRUE(answered);
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_TRUE(w.kflEditor()->ctrl->output()->toPlainText().startsWith(QStringLiteral("ParseError:2:")))
        << w.kflEditor()->ctrl->output()->toPlainText().toStdString();

    // Trying two cards and many slider positions leaves a single undo step.
    EXPECT_EQ(Undo()->Head(), head + 1);
    EXPECT_EQ(canvas->Canvas()->Event()->GetMode(), CDovidEvent::ModeTypeEdit);
    int bad = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (Layer()->Img32().PixelGet(x, y).Word() != MosaicAt(x, y, 5).Word() && bad++ < 5)
                ADD_FAILURE() << "at " << x << "," << y;
    EXPECT_EQ(bad, 0);
    w.onEditUndo();
    // The mosaic has alpha 156 at this pixel and the pattern 177, so a missing undo would show.
    EXPECT_EQ(Layer()->Img32().PixelGet(7, 3).Word(), Pattern(7, 3).Word());
}

// Cancel applies nothing and ends the filter mode.
TEST_F(MainWindowKflList, CancelLeavesTheCanvas)
{
    ASSERT_NE(canvas, nullptr);
    Package(QStringLiteral("mosaic.kaf"), kfl_samples::g_kfl_script_mosaic);
    const int head = Undo()->Head();
    const uint32_t before = Layer()->Img32().PixelGet(3, 3).Word();
    modal.answer([](QWidget* widget) {
        auto* dialog = qobject_cast<DialogKFLList*>(widget);
        ASSERT_NE(dialog, nullptr);
        // Selects the filter first, so that the cancel has something to discard.
        ClickCard(dialog, 0);
        dialog->reject();
    });
    w.onFilterKFLDialog();
    EXPECT_EQ(Undo()->Head(), head);
    EXPECT_EQ(Layer()->Img32().PixelGet(3, 3).Word(), before);
    EXPECT_EQ(canvas->Canvas()->Event()->GetMode(), CDovidEvent::ModeTypeEdit);
}
