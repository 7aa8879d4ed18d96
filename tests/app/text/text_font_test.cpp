// The font picker over the machine's font list: the search, "Clear", the last search on reopening, the
// rows under the pointer and the choice handed to the text dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include "app/glue/glue_startup.h"
#include "app/text/text_dialog.h"
#include "app/text/text_font.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"

namespace vesk {
namespace {

struct TextFontTest : test::UiTest
{
    TextFontTest() { DialogTextFont::gSearchStr.clear(); }
    static int Index(const wchar_t* family)
    {
        int i = -1;
        DialogText::FontExists(family, &i);
        return i;
    }
    // The shown names that contain s, in the font list's order.
    static std::vector<nstring> Containing(const nstring& s)
    {
        std::vector<nstring> out;
        for (const nstring& n : DialogText::g_fontListName)
            if (n.find(s) != nstring::npos) out.push_back(n);
        return out;
    }
    static void Search(DialogTextFont& p, const char* text)
    {
        p.searchEdit->clear();
        QTest::keyClicks(p.searchEdit, QString::fromLatin1(text));
    }

    // The dialog below fills its font box from the font list when it is made: the list comes first.
    struct TFontsFirst
    {
        TFontsFirst()
        {
            static const bool installed = [] {
                NInstallApplication();
                return true;
            }();
            (void)installed;
            CDovid::SetUIMag(1.0);
            DialogText::InitFontList();
        }
    } fontsFirst;
    DialogText text{nullptr};
};

TEST_F(TextFontTest, SearchNarrowsInOrderAndClearShowsAll)
{
    DialogTextFont p(&text);
    EXPECT_EQ(p.list->names, DialogText::g_fontListName);
    Search(p, "DejaVu S");
    EXPECT_EQ(p.list->names, Containing(L"DejaVu S"));
    EXPECT_GE(p.list->names.size(), 2u);
    EXPECT_EQ(DialogTextFont::gSearchStr, QStringLiteral("DejaVu S"));
    Search(p, "dejavu");
    EXPECT_TRUE(p.list->names.empty()) << "case matters";
    EXPECT_EQ(p.list->scrollBar->maximum(), 0);
    QTest::mouseClick(p.clearButton, Qt::LeftButton);
    EXPECT_TRUE(p.searchEdit->text().isEmpty());
    EXPECT_EQ(p.list->names, DialogText::g_fontListName);
    EXPECT_TRUE(DialogTextFont::gSearchStr.isEmpty());

    Search(p, "Serif");
    DialogTextFont again(&text);
    EXPECT_EQ(again.searchEdit->text(), QStringLiteral("Serif"));
    EXPECT_EQ(again.list->names, Containing(L"Serif"));
}

// A click picks the row's family in the dialog even among families sharing a prefix, and closes the picker.
TEST_F(TextFontTest, AClickChoosesTheRowsFamily)
{
    DialogTextFont p(&text);
    Search(p, "DejaVu Sans");
    p.resize(400, 300);
    p.show();
    const std::vector<nstring> shown = p.list->names;
    ASSERT_GE(shown.size(), 2u);
    const int h = p.list->H();
    for (int row : {1, 0}) {
        p.show();
        QTest::mouseClick(p.list, Qt::LeftButton, Qt::NoModifier, QPoint(30, row * h + h / 2));
        EXPECT_EQ(text.fontCombo->currentIndex(), Index(shown[size_t(row)].c_str())) << row;
        EXPECT_EQ(DialogText::gLastFontIndex, Index(shown[size_t(row)].c_str()));
        EXPECT_FALSE(p.isVisible());
    }
    // Below the last shown row nothing happens.
    p.show();
    text.fontSelected(0);
    QTest::mouseClick(p.list, Qt::LeftButton, Qt::NoModifier, QPoint(30, int(shown.size()) * h + 2));
    EXPECT_EQ(text.fontCombo->currentIndex(), 0);
    EXPECT_TRUE(p.isVisible());
}

TEST_F(TextFontTest, ScrollingByIndexWheelAndDrag)
{
    ASSERT_GE(DialogText::g_fontListName.size(), 3u);
    DialogTextFont p(&text);
    p.resize(400, 60);
    p.show();
    const int h = p.list->H();
    p.InitIndex(2);
    EXPECT_EQ(p.list->scrollBar->value(), std::min(2 * h, p.list->scrollBar->maximum()));
    EXPECT_EQ(p.list->HoverIndex(0), p.list->scrollBar->value() / h);
    EXPECT_EQ(p.list->HoverIndex(-1), -1);

    p.InitIndex(0);
    QTest::mouseMove(p.list, QPoint(20, 5));
    EXPECT_EQ(p.list->hoverY, 5);
    QWheelEvent down(QPointF(20, 5), p.list->mapToGlobal(QPointF(20, 5)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p.list, &down);
    EXPECT_EQ(p.list->scrollBar->value(), std::min(h, p.list->scrollBar->maximum()));
    EXPECT_EQ(p.list->hoverY, 5) << "the wheel keeps the hover";
    Q_EMIT p.list->scrollBar->sliderMoved(0);
    EXPECT_EQ(p.list->hoverY, -1) << "dragging the bar drops the hover";
}

// The hover preview draws the dialog's first line, or the sample text when it is empty, beside the pointer.
TEST_F(TextFontTest, HoverPreviewDrawsNearThePointer)
{
    DialogTextFont p(&text);
    p.resize(500, 300);
    p.show();
    const auto darkPixels = [&] {
        int n = 0;
        const CImageView& v = p.list->view;
        for (int y = 150; y < v.Height(); ++y)
            for (int x = 0; x < v.Width(); ++x)
                if (v.PixelGet(x, y).r < 100) ++n;
        return n;
    };
    const int before = darkPixels();
    QTest::mouseMove(p.list, QPoint(40, 160));
    const int sample = darkPixels();
    EXPECT_GT(sample, before);
    text.textEdit->setPlainText(QStringLiteral("WWWWWWWWWWWW\nWWWWWWWWWWWW"));
    QTest::mouseMove(p.list, QPoint(41, 160));
    EXPECT_GT(darkPixels(), sample) << "two long lines cover more than the sample";
}

} // namespace
} // namespace vesk
