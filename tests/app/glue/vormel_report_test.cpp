#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/undo/undo_data.h"
#include "engine/view/view_tile_cache.h"
#include "tests/app/glue/canvas_fixture.h"

using namespace vesk;
using vesk::test::CanvasFixture;

namespace {

std::vector<nstring> After(const std::vector<nstring>& lines, const nstring& heading)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == heading) return std::vector<nstring>(lines.begin() + long(i) + 1, lines.end());
    return {};
}

} // namespace

TEST(VormelMemoryString, DecimalUnitsAtTheirLimits)
{
    struct Case
    {
        uint64_t bytes;
        const wchar_t* text;
    };
    for (const Case c : {Case{0, L"0 B"}, Case{999, L"999 B"}, Case{1000, L"1 KB"}, Case{999999, L"999 KB"},
                         Case{1000000, L"1 MB"}, Case{1500000, L"1.5 MB"}, Case{9999999, L"10.0 MB"},
                         Case{10000000, L"10 MB"}, Case{999999999, L"999 MB"}, Case{1000000000, L"1 GB"},
                         Case{1500000000, L"1.5 GB"}, Case{123456789012ull, L"123.46 GB"}})
        EXPECT_EQ(VormelCanvas::MemoryString(c.bytes), c.text) << c.bytes;
}

using VormelMemoryReport = CanvasFixture;

TEST_F(VormelMemoryReport, SummaryAndSectionsOfAFreshCanvas)
{
    const nstring line = canvas->UsedMemoryString();
    EXPECT_EQ(line.rfind(L"[L] " + VormelCanvas::MemoryString(E().Size()) + L"  [V] ", 0), 0u) << line;
    EXPECT_NE(line.find(L" MB  [U] "), nstring::npos) << line;

    const std::vector<nstring> r = canvas->UsedMemoryStrings();
    ASSERT_GE(r.size(), 10u);
    EXPECT_EQ(r[0], L"* Layer *");
    EXPECT_EQ(r[1], L"");
    ASSERT_EQ(E().LayerCount(), 1);
    EXPECT_EQ(r[2], L" [0] " + E().LayerAt(0)->Name() + L" - " +
                        VormelCanvas::MemoryString(E().LayerAt(0)->SizeActual()));
    EXPECT_EQ(r[3], L" [Total] " + VormelCanvas::MemoryString(E().LayerAt(0)->SizeActual()));
    EXPECT_EQ(r[4].rfind(L" [Ms] ", 0), 0u);
    EXPECT_EQ(r[5], L"");
    EXPECT_EQ(r[6], L"* Classes *");
    EXPECT_EQ(r[8].rfind(L"CDovidEngine: ", 0), 0u);
    EXPECT_EQ(r[14].rfind(L"CDovidLayerPen: ", 0), 0u);

    const std::vector<nstring> engine = After(r, L"* Engine *");
    ASSERT_GE(engine.size(), 5u);
    EXPECT_EQ(engine[1], L" [Work] " + VormelCanvas::MemoryString(uint64_t(E().SizeWork())));
    EXPECT_EQ(engine[2], L" [Total] " + VormelCanvas::MemoryString(E().SizeActual()));

    const std::vector<nstring> view = After(r, L"* View *");
    ASSERT_GE(view.size(), 13u);
    EXPECT_EQ(view[6], L" [CacheNum] " + IntToStringN(canvas->View()->GPU()->SlotNum()));
    EXPECT_EQ(view[7].rfind(L" [CacheLevel 0] ", 0), 0u);
    EXPECT_EQ(view[11].rfind(L" [CacheLevel 4] ", 0), 0u);

    // An empty history ends the report with its heading and an empty line.
    EXPECT_EQ(r[r.size() - 2], L"* Undo/Redo *");
    EXPECT_EQ(r.back(), L"");
}

TEST_F(VormelMemoryReport, UndoLinesNewestFirstAcrossTheRingStart)
{
    // 129 steps: the next-step position wraps to 1 and the ring keeps 128.
    for (int i = 0; i < CDovidUndo::kSlots + 1; ++i)
        ASSERT_TRUE(Undo().PushUndoDpi(72, 350, "Resolution"));
    ASSERT_EQ(Undo().Head(), 1);
    const std::vector<nstring> undo = After(canvas->UsedMemoryStrings(), L"* Undo/Redo *");
    ASSERT_EQ(undo.size(), 1u + 2u * size_t(Undo().Count()));
    EXPECT_EQ(undo[0], L"");
    EXPECT_EQ(undo[1].rfind(L" [0] Undo - ", 0), 0u) << undo[1];
    EXPECT_EQ(undo[2].rfind(L" [0] Redo - ", 0), 0u) << undo[2];
    EXPECT_EQ(undo[3].rfind(L" [127] Undo - ", 0), 0u) << undo[3];
    EXPECT_EQ(undo[5].rfind(L" [126] Undo - ", 0), 0u) << undo[5];
    const CUndoData* d = Undo().DataUndo(0);
    EXPECT_EQ(undo[1], L" [0] Undo - " + d->DebugString() + L", " + VormelCanvas::MemoryString(d->Size()));
}

TEST_F(VormelMemoryReport, LayerlessDocumentGivesAnEmptyLayerSection)
{
    while (E().LayerCount() > 0)
        E().DeleteLayerAt(0);
    const std::vector<nstring> r = canvas->UsedMemoryStrings();
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[0], L"* Layer *");
    EXPECT_EQ(r[1], L"");
    EXPECT_EQ(r[2], L" [Total] 0 B");
    EXPECT_EQ(r[3].rfind(L" [Ms] ", 0), 0u);
}
