// The list files, the older list layout, the default lists and the built-in presets.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "app/brush/widget_brush_gamma.h"
#include "engine/brush/brush_presets.h"
#include "engine/unified/unified_convert.h"
#include "formats/resource/brush_xml.h"
#include "tests/app/brush/brush_fixture.h"

namespace vesk::test {
namespace {

using BrushListFiles = BrushFixture;

// One older list file from "key=value" lines per entry.
QString WriteIni(const QString& path, const QStringList& top, const std::vector<QStringList>& entries)
{
    // QSettings keeps the keys already in a file, so entries of an earlier call with the same path
    // would otherwise mix with the new ones.
    QFile::remove(path);
    QSettings s(path, QSettings::IniFormat);
    // Only the first '=' separates key and value; anything after it, further '=' included, belongs
    // to the value.
    for (const QString& kv : top)
        s.setValue(kv.section('=', 0, 0), kv.section('=', 1));
    // The entry's index is its section, for example "0/name". An empty entry writes no key at all
    // and so leaves a gap in the numbering.
    for (size_t i = 0; i < entries.size(); ++i)
        for (const QString& kv : entries[i])
            if (!kv.isEmpty())
                s.setValue(QString::number(i) + "/" + kv.section('=', 0, 0), kv.section('=', 1));
    // The reader opens the file by its path, so the values must be on disk before the path is
    // handed out.
    s.sync();
    return path;
}

TEST_F(BrushListFiles, OlderListEntriesReadTheirKeys)
{
    const QString path =
        WriteIni(root + "old.ini", {"version=1", "activeIndex=2"},
                 {{"name=air", "type=Air", "width=25", "pGamma=9"},
                  {"name=wc", "type=water"},
                  {"name=wcOff", "type=water", "pEdge=false"},
                  {"name=script", "type=program", "script=s.bs", "option=7", "option2=8", "option1=99"},
                  {"name=low", "type=pen", "pGamma=0.01", "group=5"},
                  {},
                  {"name=after gap"}});
    std::vector<CBrushListItem> items;
    int active = -1;
    // Entries 0 to 4 are read. Section 5 has no keys, so reading stops there and "after gap" in
    // section 6 is never reached.
    ASSERT_EQ(WidgetBrushList::openSettingsBrush(path, items, &active), 5) << "the gap ends the list";
    EXPECT_EQ(active, 2);
    const CBrushInfo& air = items[0].brush;
    EXPECT_EQ(air.type, kBrushPen) << "type words are case-sensitive";
    EXPECT_EQ(air.size, 25);
    // The single width key sets both sizes. Keys that are absent, such as the minimum size, leave
    // the default of a new brush.
    EXPECT_EQ(air.curSize, 25);
    EXPECT_EQ(air.minSize, CBrushInfo().minSize);
    // Values out of range are brought to the nearest limit: 9 to the maximum here, 0.01 to the
    // minimum in the entry "low".
    EXPECT_EQ(air.control, WidgetBrushGamma::MAX_GAMMA);
    EXPECT_EQ(items[4].brush.control, WidgetBrushGamma::MIN_GAMMA);
    EXPECT_EQ(items[1].brush.type, kBrushWC);
    EXPECT_TRUE(items[1].brush.unified.strokes[0].Tip(0)->softEdge) << "watercolour edges start soft";
    // The same type with pEdge=false shows that an explicit key overrides the soft start.
    EXPECT_FALSE(items[2].brush.unified.strokes[0].Tip(0)->softEdge);
    const CBrushInfo& script = items[3].brush;
    EXPECT_EQ(script.type, kBrushProgram);
    EXPECT_EQ(script.property.script, L"s.bs");
    // The keys run "option", "option2", so 7 and 8 fill slots 0 and 1, and 99 under "option1" is
    // ignored.
    EXPECT_EQ(script.property.count, 2);
    EXPECT_EQ(script.property.slots[0].value, 7);
    EXPECT_EQ(script.property.slots[1].value, 8) << "option1 is no key of the layout";
}

TEST_F(BrushListFiles, OnlyTheOldestLayoutConvertsBitmapOptions)
{
    for (const char* version : {"", "1"}) {
        // An empty version writes no version key at all, which marks the oldest layout.
        QStringList top;
        if (*version) top << QStringLiteral("version=%1").arg(version);
        const QString path = WriteIni(root + "bm.ini", top, {{"name=bm", "type=bitmap", "option=10"}});
        std::vector<CBrushListItem> items;
        ASSERT_EQ(WidgetBrushList::openSettingsBrush(path, items, nullptr), 1);
        // The expected slots are computed with the program's own conversion instead of fixed
        // numbers. The only difference between the two rounds is whether ConvertBrushPropBitmap
        // runs; ForceValue is applied in both.
        CBrushInfo expected;
        expected.SetType(int(kBrushBitmap));
        expected.property.slots[0].value = 10;
        if (!*version) ConvertBrushPropBitmap(&expected.property);
        expected.property.ForceValue();
        for (int k = 0; k < CBrushProperty::SlotNum; ++k)
            EXPECT_EQ(items[0].brush.property.slots[k].value, expected.property.slots[k].value)
                << "version '" << version << "' slot " << k;
    }
}

TEST_F(BrushListFiles, StartUpReadsTheListThenTheOlderListThenTheDefaults)
{
    const TBrushFolders f = WidgetBrushList::Folders();
    // Nothing at all: the 41 presets and the seven erasers.
    list->LoadLists();
    ASSERT_EQ(list->Items(0).size(), 41u);
    EXPECT_EQ(list->Items(0)[0].brush.name, L"Pen");
    EXPECT_EQ(list->Items(0)[40].brush.name, L"Kestvormel3");
    ASSERT_EQ(list->Items(2).size(), 7u);
    EXPECT_EQ(list->Items(2)[2].brush.name, L"Eraser (Soft)");
    EXPECT_EQ(list->Items(2)[5].brush.name, L"Eraser (Canvas)");

    // The saved list wins over the older one.
    Fill(3);
    // ActiveIndex returns a reference, so the index is set without selecting the brush. SaveLists
    // has to store it, as the check after loading shows.
    list->ActiveIndex(0) = 2;
    ASSERT_TRUE(list->SaveLists());
    WriteIni(f.BrushIni(), {}, {{"name=old"}});
    // The list is emptied before each load, so the names found afterwards can only come from what
    // was read.
    list->Items(0).clear();
    list->LoadLists();
    EXPECT_EQ(Names(), (QStringList{"b0", "b1", "b2"}));
    EXPECT_EQ(list->ActiveIndex(0), 2);
    EXPECT_EQ(list->activeBrush()->name, L"b2");

    // A corrupt list gives the defaults, not the older list.
    WriteText(f.BrushNew(), "<Root><Brushes><Brush R=\"x");
    list->Items(0).clear();
    list->LoadLists();
    // The older list with "old" is still in the folder at this point, so 41 brushes rather than
    // one prove that it was passed over.
    EXPECT_EQ(list->Items(0).size(), 41u);

    // Without the list the older one is read; a group it names is no group here.
    QFile::remove(f.BrushNew());
    WriteIni(f.BrushIni(), {"activeIndex=1"}, {{"name=old0", "group=3"}, {"name=old1"}});
    list->Items(0).clear();
    list->LoadLists();
    EXPECT_EQ(Names(), (QStringList{"old0", "old1"}));
    // The file names group 3, but no such group exists, so the brush comes in ungrouped.
    EXPECT_EQ(list->Items(0)[0].brush.group, -1);
    EXPECT_EQ(list->ActiveIndex(0), 1);
}

TEST_F(BrushListFiles, BuiltInSetsAreReadInOrderAndNamedByTheirPlace)
{
    QDir().mkpath(root + "brush_preset");
    CBrushInfo pen;
    pen.name = L"inside the file";
    // The files are written with the higher number first, so the expected order can only come from
    // the numbers in their names.
    for (const char* file : {"007_pen_np.qvb", "002_7pen.qvb"})
        ASSERT_TRUE(CDovidFileQVB::Export((root + "brush_preset/" + file).toStdWString(), pen, L"", L""));
    WriteText(root + "brush_preset/003_10pen.qvb", "not a brush set");
    list->Items(0).clear();
    list->InitListBrushNew();
    // Both files hold the name "inside the file", yet 002_7pen.qvb appears as "7 Pen" and
    // 007_pen_np.qvb as "Pen (no pressure)": the name follows the set, not its content.
    EXPECT_EQ(Names(), (QStringList{"7 Pen", "Pen (no pressure)"})) << "an unreadable set adds nothing";
}

TEST_F(BrushListFiles, PresetNamesAndRecipes)
{
    // 40 is the last preset; 41 and -1 lie just outside the range and give an empty name. Names
    // need not be unique, as 6 and 7 show.
    const struct
    {
        int preset;
        const char* name;
    } names[] = {{6, "AirBrush"}, {7, "AirBrush"}, {13, "Mix2"},       {33, "Symmetry Rotate 2"},
                 {41, ""},        {-1, ""},        {40, "Kestvormel3"}};
    for (const auto& n : names)
        EXPECT_EQ(WidgetBrushList::PresetName(WidgetBrushList::TBrushPreset(n.preset)),
                  QString::fromUtf8(n.name))
            << n.preset;

    // The preset is held against the recipe function it should match, so the test does not repeat
    // the recipe's numbers.
    CBrushInfo smudge, expected;
    WidgetBrushList::SetPreset(&smudge, WidgetBrushList::kPresetFinger);
    CDovidBrushPreset::SetFinger(&expected, L"Smudge");
    EXPECT_EQ(smudge.name, L"Smudge");
    EXPECT_EQ(smudge.type, expected.type);
    EXPECT_EQ(smudge.size, expected.size);

    // The symmetry script, run by the real interpreter for its declarations.
    CBrushInfo symm;
    WidgetBrushList::SetPreset(&symm, WidgetBrushList::kPresetScriptSymmX);
    EXPECT_EQ(symm.type, kBrushProgram);
    EXPECT_EQ(symm.property.script, L"symm_x.bs");
    EXPECT_EQ(symm.name, L"Symmetry");
    // The script declares one option, a switch from 0 to 1 that starts at 0. Its name and range
    // reach the brush only if the script was really run.
    ASSERT_EQ(symm.property.count, 1);
    EXPECT_EQ(symm.property.slots[0].name, L"Opacity by Pressure");
    EXPECT_EQ(symm.property.slots[0].min, 0);
    EXPECT_EQ(symm.property.slots[0].max, 1);
    EXPECT_EQ(symm.property.slots[0].value, 0);
    // Setting a script preset also installs its script, so the brush can find the file by name;
    // the bitmap preset below does the same with its tip.
    EXPECT_TRUE(QFile::exists(WidgetBrushList::Folders().script + "symm_x.bs"));

    CBrushInfo leaf;
    WidgetBrushList::SetPreset(&leaf, WidgetBrushList::kPresetBitmapLeaf);
    EXPECT_EQ(leaf.name, L"Leaf");
    EXPECT_EQ(leaf.unified.strokes[0].Tip(0)->file, L"bb_leaf.png");
    EXPECT_TRUE(QFile::exists(WidgetBrushList::Folders().bitmap + "bb_leaf.png"));

    CBrushInfo unified;
    WidgetBrushList::SetPresetUnified(&unified, 0);
    EXPECT_EQ(unified.name, L"");
    // There is nothing to check afterwards: a null brush only has to be accepted without a crash.
    WidgetBrushList::SetPreset(nullptr, WidgetBrushList::kPresetPen);
}

TEST_F(BrushListFiles, InstalledResourcesNeverReplaceTheUsersFiles)
{
    const TBrushFolders f = WidgetBrushList::Folders();
    // Nothing in this test has installed these yet, so building the dock was enough to put them
    // there. The list is compared in name order, the default of entryList.
    EXPECT_EQ(QDir(f.texture).entryList(QDir::Files),
              (QStringList{"preset_canvas.qvp", "preset_cloth.qvp", "preset_noise.qvp", "preset_noise2.qvp",
                           "preset_sketch.qvp"}));
    EXPECT_EQ(QDir(f.path).entryList(QDir::Files).size(), 22);
    // The icons are compiled into the program as Qt resources, under names without a suffix.
    for (const char* icon : {"icon_shop", "icon_file", "icon_folder", "icon_copy", "icon_trash"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/images/") + icon)) << icon;
    // Both files get contents of their own before the installing calls run, one over an installed
    // texture and one ahead of the script's first use.
    WriteText(f.texture + "preset_noise.qvp", "mine");
    WriteText(f.script + "marker.bs", "-- mine");
    WidgetBrushList::InitPresetTextures();
    CBrushInfo marker;
    WidgetBrushList::SetPreset(&marker, WidgetBrushList::kPresetScriptMarker);
    for (const QString& path : {f.texture + "preset_noise.qvp", f.script + "marker.bs"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The two contents differ, so the expected start is chosen by the suffix: "-- mine" for
        // the script and "mine" for the texture.
        EXPECT_TRUE(file.readAll().startsWith(path.endsWith("bs") ? "-- mine" : "mine"))
            << path.toStdString();
    }
}

TEST_F(BrushListFiles, RestorePresetRebuildsBothListsAndKeepsFiles)
{
    Fill(2);
    const TBrushFolders f = WidgetBrushList::Folders();
    // A picture that belongs to no preset stands for the user's own files, which a restore must
    // leave in place.
    WritePng(f.bitmap + "user.png");
    list->RestorePreset();
    EXPECT_EQ(list->Items(0).size(), 41u);
    EXPECT_EQ(list->Items(2).size(), 7u);
    // The first brush of the rebuilt list becomes the active one.
    EXPECT_EQ(list->activeBrush(), &list->Items(0)[0].brush);
    EXPECT_TRUE(QFile::exists(f.bitmap + "user.png"));
    // The restored lists do not stay in memory only: the eraser list file is on disk once the call
    // returns.
    EXPECT_TRUE(QFile::exists(f.EraserNew()));
}

} // namespace
} // namespace vesk::test
