#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <memory>

#include "app/colour/colour_swatches.h"
#include "app/colour/palette_dialogs.h"
#include "app/colour/palette_widget.h"
#include "app/docks/colour_dock.h"
#include "app/docks/colour_history.h"
#include "app/glue/list_files.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/main_texts.h"
#include "app/widgets/panel_registry.h"
#include "engine/document/dovid_control.h"
#include "tests/app/shell/painting_support.h"

using namespace vesk;

namespace {

QString HistoryFile()
{
    return AQ()->dataFolder + QStringLiteral("ColorHistory.ini");
}

void Show(MainWindow& w, const char* dock)
{
    w.findChild<QDockWidget*>(QLatin1String(dock))->show();
    QApplication::processEvents();
}

using test::SwatchAt;

void Mouse(QWidget* widget, QEvent::Type type, QPoint p)
{
    QMouseEvent e(type, QPointF(p), widget->mapToGlobal(QPointF(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
}

void Drag(QWidget* widget, QPoint from, QPoint to)
{
    Mouse(widget, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 8; ++i)
        Mouse(widget, QEvent::MouseMove, from + (to - from) * i / 8);
    Mouse(widget, QEvent::MouseButtonRelease, to);
}

class ColourMenu : public vesk::test::PaintingWindow
{
protected:
    WidgetColorHistory* History() const { return Man()->ColorHistory(); }
    WidgetPalette* Palette() const { return Man()->Palette(); }
    std::vector<uint32_t> HistoryWords() const
    {
        std::vector<uint32_t> out;
        for (const CDovidPalette& p : History()->list->entries)
            out.push_back(p.color.Word());
        return out;
    }
    void SetColour(uint32_t word) { AM()->Control()->SetColor(TBpp32::FromWord(word)); }
};

// Each stroke records its colour at the front of the shown history; a colour used again moves to the
// front; while the dock is closed nothing is recorded.
TEST_F(ColourMenu, PaintingRecordsTheColourInTheHistory)
{
    ASSERT_NE(Open(), nullptr);
    Show(w, "DockColorHistory");
    ASSERT_TRUE(History()->isVisible());
    History()->list->entries.clear();
    ASSERT_TRUE(Choose(ui->action_ToolBrush));
    SetColour(0xFFFF0000);
    ASSERT_TRUE(Stroke(60, -30));
    SetColour(0xFF0000FF);
    ASSERT_TRUE(Stroke(60, 0));
    EXPECT_EQ(HistoryWords(), (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000}));
    SetColour(0xFFFF0000);
    ASSERT_TRUE(Stroke(60, 30));
    EXPECT_EQ(HistoryWords(), (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF}));

    w.findChild<QDockWidget*>(QStringLiteral("DockColorHistory"))->hide();
    QApplication::processEvents();
    SetColour(0xFF00FF00);
    ASSERT_TRUE(Stroke(60, 10));
    EXPECT_EQ(HistoryWords().size(), 2u);
}

// Clear asks, and on OK empties the history and writes its file at once; a double click edits the active
// entry's name and colour, which becomes the drawing colour.
TEST_F(ColourMenu, HistoryClearWritesTheFileAndADoubleClickEdits)
{
    Show(w, "DockColorHistory");
    History()->list->entries = {{TBpp32::FromWord(0xFF102030), L"NONAME"},
                                {TBpp32::FromWord(0xFF405060), L"x"}};
    History()->list->OnResize();
    History()->updateControl();
    WidgetColorHistoryList* list = History()->list;
    const QPoint second = SwatchAt(list, list->model, 1);
    ASSERT_NE(second, QPoint(-1, -1));
    Mouse(list, QEvent::MouseButtonPress, second);
    Mouse(list, QEvent::MouseButtonRelease, second);
    ASSERT_EQ(list->model.activeIndex, 1);
    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogPaletteName*>(widget);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->editName->text(), QStringLiteral("x"));
        EXPECT_EQ(d->editR->text(), QStringLiteral("64"));
        d->editName->setText(QStringLiteral("Moss"));
        QTest::keyClicks(d->editR, QStringLiteral("\b\b1"));
        d->editG->selectAll();
        QTest::keyClicks(d->editG, QStringLiteral("2"));
        d->editB->selectAll();
        QTest::keyClicks(d->editB, QStringLiteral("3"));
        d->accept();
    });
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(second), list->mapToGlobal(QPointF(second)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &dbl);
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(list->entries[1].name, L"Moss");
    EXPECT_EQ(list->entries[1].color.Word(), 0xFF010203u);
    EXPECT_EQ(AM()->Control()->Color().Word(), 0xFF010203u);

    w.saveSettingsColorHistory();
    QWidget* clear = History()->toolBar->widgetForAction(History()->clearAction);
    ASSERT_NE(clear, nullptr);
    modal.pressButton(QMessageBox::Cancel);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(list->entries.size(), 2u);
    modal.pressButton(QMessageBox::Ok);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_TRUE(list->entries.empty());
    QSettings file(HistoryFile(), QSettings::IniFormat);
    EXPECT_TRUE(NReadColourHistory(file, 256).empty()) << "the cleared history was not written";
}

// Lock Palette stops drags from reordering the palette; unlocked, the same drag moves the colour.
TEST_F(ColourMenu, LockPaletteStopsDragsFromReordering)
{
    Show(w, "DockPalette");
    WidgetPaletteList* list = Palette()->list;
    list->Group() = {{TBpp32::FromWord(0xFF000001), L"a"},
                     {TBpp32::FromWord(0xFF000002), L"b"},
                     {TBpp32::FromWord(0xFF000003), L"c"}};
    list->BindGroup(list->GroupIndex());
    list->OnResize();
    const QPoint first = SwatchAt(list, list->model, 0), third = SwatchAt(list, list->model, 2);
    ASSERT_NE(first, QPoint(-1, -1));
    ASSERT_NE(third, QPoint(-1, -1));
    auto order = [&] {
        std::vector<uint32_t> out;
        for (const CDovidPalette& p : list->Group())
            out.push_back(p.color.Word() & 0xFF);
        return out;
    };

    ASSERT_TRUE(Choose(ui->action_ColorLockPalette));
    EXPECT_TRUE(ui->action_ColorLockPalette->isChecked());
    Drag(list, first, third);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 2, 3})) << "a locked palette was reordered";

    ASSERT_TRUE(Choose(ui->action_ColorLockPalette));
    EXPECT_FALSE(ui->action_ColorLockPalette->isChecked());
    Drag(list, first, third);
    EXPECT_NE(order(), (std::vector<uint32_t>{1, 2, 3})) << "an unlocked drag moved nothing";
}

// The picker layouts and the fixed triangle: each item switches the colour dock's picker and the refreshed
// menu checks the layout in use; the triangle is offered only with the triangle wheel.
TEST_F(ColourMenu, PickerLayoutsFollowTheMenu)
{
    WidgetColorPicker* picker = Man()->Color()->picker;
    const struct
    {
        QAction* action;
        int type;
    } rows[] = {{ui->action_ColorWheel, 1}, {ui->action_ColorWheel2, 2}, {ui->action_ColorBar, 0}};
    for (const auto& r : rows) {
        ASSERT_TRUE(Choose(r.action));
        EXPECT_EQ(picker->Type(), r.type);
        Offered(r.action);
        EXPECT_TRUE(r.action->isChecked());
        EXPECT_EQ(Offered(ui->action_ColorFixTriangle), r.type == 2);
    }
    ASSERT_TRUE(Choose(ui->action_ColorWheel2));
    const bool fixed = picker->Model().FixTriangle();
    ASSERT_TRUE(Choose(ui->action_ColorFixTriangle));
    EXPECT_NE(picker->Model().FixTriangle(), fixed);
    Offered(ui->action_ColorFixTriangle);
    EXPECT_EQ(ui->action_ColorFixTriangle->isChecked(), !fixed);
}

// ACO export writes the current palette group and import reads it back into the current group; a file
// that is no ACO palette is refused with its message and leaves the group as it was. Every box names the
// file it speaks of.
TEST_F(ColourMenu, AcoFilesRoundTripAndABadOneIsRefused)
{
    Show(w, "DockPalette");
    WidgetPaletteList* list = Palette()->list;
    list->Group() = {{TBpp32::FromWord(0xFF112233), L"one"}, {TBpp32::FromWord(0xFFAABBCC), L"two"}};
    const QString aco = data.root() + QStringLiteral("/p.aco");
    modal.chooseFile(aco);
    ASSERT_TRUE(Choose(ui->action_ColorExportACO));
    ASSERT_TRUE(QFile::exists(aco));

    list->Group().clear();
    ASSERT_FALSE(Offered(ui->action_ColorClearPalette));
    modal.chooseFile(aco);
    ASSERT_TRUE(Choose(ui->action_ColorImportACO));
    ASSERT_EQ(list->Group().size(), 2u);
    EXPECT_EQ(list->Group()[1].color.Word(), 0xFFAABBCCu);

    const QString unwritable = data.root() + QStringLiteral("/missing/p.aco");
    modal.chooseFile(unwritable);
    modal.pressButton(QMessageBox::Ok);
    ASSERT_TRUE(Choose(ui->action_ColorExportACO));
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(modal.seen().back().text, QStringLiteral("Save ACO Failed\n\n") + unwritable);

    const QString bad = data.root() + QStringLiteral("/bad.aco");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a palette");
    }
    modal.chooseFile(bad);
    modal.pressButton(QMessageBox::Ok);
    ASSERT_TRUE(Choose(ui->action_ColorImportACO));
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(modal.seen().back().text, QStringLiteral("Not supported ACO format\n\n") + bad);
    EXPECT_EQ(list->Group().size(), 2u);

    // Colours of any space are read into the group; records that hold no colour value (colour-book
    // references) are said, and a file of nothing else leaves the group as it was. A file cut short gives
    // the colours it holds whole and says it is cut, and one cut before its first colour keeps the group.
    const auto swatches = [&](const QString& name, int declared, const std::vector<std::vector<int>>& records,
                              const QByteArray& tail = QByteArray()) {
        QByteArray bytes;
        const auto be16 = [&bytes](int v) { bytes.append(char(v >> 8)).append(char(v & 0xFF)); };
        be16(1);
        be16(declared < 0 ? int(records.size()) : declared);
        for (const std::vector<int>& r : records)
            for (int v : r)
                be16(v);
        const QString path = data.root() + QStringLiteral("/") + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes + tail);
        return path;
    };
    // Green in Lab has a negative a: read unsigned, it would come in magenta.
    const std::vector<int> cyan = {2, 0, 65535, 65535, 65535}, book = {3, 1, 2, 3, 0},
                           red = {0, 65535, 0, 0, 0}, labGreen = {7, 8782, 65536 - 7929, 8099, 0};
    const QByteArray cutRecord("\0\0\xff\xff", 4);
    const struct
    {
        QString path;
        std::vector<uint32_t> group; // what the group then holds: its colours, or the rgb bits of each
        std::vector<const char*> told;
    } rows[] = {
        {swatches("books.aco", -1, {book, book}),
         {0xFF112233, 0xFFAABBCC},
         {"holds no colour this program can read"}},
        {swatches("mixed.aco", -1, {cyan, book}), {0xFF00FFFF}, {"Colours left out of", ": 1 ("}},
        {swatches("cut.aco", 65535, {red, labGreen}, cutRecord),
         {0xFFFF0000, 0xFF00FF00},
         {"is cut short: it declares 65535 colours but holds only 2 whole", "were imported"}},
        {swatches("cut-books.aco", 3, {book}, cutRecord),
         {0xFFFF0000, 0xFF00FF00},
         {"declares 3 colours but holds only 1 whole", "left as it was"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        modal.clearSeen();
        modal.chooseFile(row.path);
        ASSERT_TRUE(Choose(ui->action_ColorImportACO));
        ASSERT_EQ(list->Group().size(), row.group.size());
        for (size_t i = 0; i < row.group.size(); ++i) {
            // The colour manager's Lab to sRGB lands within a few steps of the full channel.
            const TBpp32 c = list->Group()[i].color, want = TBpp32::FromWord(row.group[i]);
            EXPECT_NEAR(c.r, want.r, 12) << i;
            EXPECT_NEAR(c.g, want.g, 12) << i;
            EXPECT_NEAR(c.b, want.b, 12) << i;
        }
        ASSERT_FALSE(modal.seen().empty());
        const QString text = modal.seen().back().text;
        EXPECT_TRUE(text.contains(row.path)) << text.toStdString();
        for (const char* words : row.told)
            EXPECT_TRUE(text.contains(QLatin1String(words))) << text.toStdString();
    }

    // Clear All Palettes asks, then empties the group.
    modal.pressButton(QMessageBox::Ok);
    ASSERT_TRUE(Choose(ui->action_ColorClearPalette));
    EXPECT_TRUE(list->Group().empty());
}

// Export Palette Group writes the current group and Import Palette Group reads it back into it; a file that
// holds no palette (another kind of file, a damaged one) is refused with a message and the group keeps its
// colours.
TEST_F(ColourMenu, PaletteFilesRoundTripAndABadOneKeepsTheGroup)
{
    Show(w, "DockPalette");
    WidgetPaletteList* list = Palette()->list;
    list->Group() = {{TBpp32::FromWord(0xFF112233), L"one"}, {TBpp32::FromWord(0xFFAABBCC), L"two"}};
    const QString kvp = data.root() + QStringLiteral("/p.kvp");
    modal.chooseFile(kvp);
    ASSERT_TRUE(Choose(ui->action_ColorExportPalette));
    ASSERT_TRUE(QFile::exists(kvp));

    list->Group() = {{TBpp32::FromWord(0xFF445566), L"kept"}};
    modal.chooseFile(kvp);
    ASSERT_TRUE(Choose(ui->action_ColorImportPalette));
    ASSERT_EQ(list->Group().size(), 2u);
    EXPECT_EQ(list->Group()[1].name, L"two");
    EXPECT_EQ(list->Group()[1].color.Word(), 0xFFAABBCCu);
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_NE(modal.seen().back().className, QStringLiteral("QMessageBox"));

    const QString bad = data.root() + QStringLiteral("/bad.kvp");
    // A text file of another kind, a swatch file chosen by mistake, an empty file.
    const QByteArray bads[] = {QByteArray("not a palette\nfoo=bar\n"),
                               QByteArray("\0\1\0\1\0\0\x11\x11\x22\x22\x33\x33\0\0", 14), QByteArray()};
    for (const QByteArray& content : bads) {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        modal.chooseFile(bad);
        modal.pressButton(QMessageBox::Ok);
        ASSERT_TRUE(Choose(ui->action_ColorImportPalette));
        ASSERT_FALSE(modal.seen().empty()) << content.toHex().constData();
        EXPECT_EQ(modal.seen().back().className, QStringLiteral("QMessageBox"));
        EXPECT_TRUE(modal.seen().back().text.startsWith(Trans_StrMain(67))) << content.toHex().constData();
        ASSERT_EQ(list->Group().size(), 2u) << content.toHex().constData();
        EXPECT_EQ(list->Group()[0].name, L"one");
    }
}

// The palette group names: the dialog shows the sixteen names and OK stores what was typed.
TEST_F(ColourMenu, PaletteGroupNamesAreEdited)
{
    Palette()->groupNames[3] = QStringLiteral("Skin");
    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogPaletteGroup*>(widget);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->edits[3]->text(), QStringLiteral("Skin"));
        d->edits[5]->setText(QStringLiteral("Sky"));
        d->accept();
    });
    ASSERT_TRUE(Choose(ui->action_ColorPaletteGroup));
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(Palette()->groupNames[5], QStringLiteral("Sky"));
    EXPECT_EQ(Palette()->groupNames[3], QStringLiteral("Skin"));
}

using ColourMenuStart = vesk::test::UiTest;

// A saved lock is in force after the next start: the item is ticked and drags reorder nothing.
TEST_F(ColourMenuStart, TheSavedLockIsRestoredIntoThePalette)
{
    {
        QSettings s(AQ()->dataFolder + QStringLiteral("Config.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("color/lockPalette"), true);
    }
    MainWindow w;
    EXPECT_TRUE(w.form()->action_ColorLockPalette->isChecked());
    EXPECT_TRUE(Man()->Palette()->list->model.Locked());
}

} // namespace
