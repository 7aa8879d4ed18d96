// The brush and eraser list files, the list layout of older versions (read only) and the default lists.
#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/brush/widget_brush_gamma.h"
#include "app/brush/widget_brush_list.h"
#include "app/glue/list_files.h"
#include "app/glue/qt_image.h"
#include "app/strings/brush_list_texts.h"
#include "engine/brush/brush_presets.h"
#include "engine/unified/unified_convert.h"
#include "formats/native/safe_save.h"
#include "formats/resource/brush_list_file.h"
#include "formats/resource/brush_xml.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/core/file.h"
#include "vesk/core/wait_cursor.h"

namespace {

// The kinds the older list layout names; any other word leaves a pen.
int IniType(const QString& word)
{
    // The comparison is case-sensitive and takes the whole word: "bitmapWc" gives 12, while
    // "bitmapwc" is not found and gives 0.
    static const struct
    {
        const char* word;
        int kind;
    } kTypes[] = {{"air", 1},      {"eraser", 3},     {"blur", 7},        {"water", 2},     {"bitmap", 11},
                  {"scatter", 13}, {"scatterwc", 14}, {"scattermix", 15}, {"bitmapWc", 12}, {"finger", 8},
                  {"mix", 9},      {"program", 10},   {"edge", 5},        {"edge2", 6},     {"pattern", 17},
                  {"roller", 18},  {"unified", 19}};
    for (const auto& t : kTypes)
        if (word == QLatin1String(t.word)) return t.kind;
    return 0;
}

bool Has(QSettings& s, const QString& key)
{
    return s.contains(key);
}

vesk::CBrushUnifiedTip* FirstTip(vesk::CBrushInfo& b)
{
    return b.unified.strokes[0].TipAlloc(0);
}

} // namespace

// Appends the brushes of an older list to items and returns how many it added. A key that is
// absent leaves its field at the default, so a sparse entry still loads. LoadLists takes a return
// of 0 as a failed read.
int WidgetBrushList::openSettingsBrush(const QString& path, std::vector<vesk::CBrushListItem>& items,
                                       int* activeIndex)
{
    std::unique_ptr<QSettings> s(vesk::NewSettings(path));
    // A version that is absent, 0 or not a number (toInt gives 0) marks the oldest layout, whose
    // options need the conversions further down.
    const bool oldest =
        !Has(*s, QStringLiteral("version")) || s->value(QStringLiteral("version")).toInt() == 0;
    int count = 0;
    // Entries run "0/", "1/" and so on, and the first number without a name ends the list. With
    // entries 0, 1 and 3 only two brushes are read.
    for (int i = 0;; ++i) {
        const QString g = QString::number(i) + QLatin1Char('/');
        auto key = [&](const char* k) { return g + QLatin1String(k); };
        auto has = [&](const char* k) { return Has(*s, key(k)); };
        auto value = [&](const char* k) { return s->value(key(k)); };
        if (!has("name")) break;
        vesk::CBrushInfo b;
        b.name = value("name").toString().toStdWString();
        QString typeText;
        // The type has to be set before the rest, since branches below test b.type. Without the
        // key typeText stays empty and none of the conversions for the oldest layout applies.
        if (has("type")) {
            typeText = value("type").toString();
            b.SetType(IniType(typeText));
        }
        if (has("blend")) b.blend = vesk::StringMode(value("blend").toString().toStdString());
        if (has("group")) b.group = value("group").toInt();
        if (has("width")) b.size = value("width").toDouble();
        b.curSize = b.size;
        if (has("min")) b.minSize = value("min").toDouble();
        if (has("opacity")) b.alpha = value("opacity").toDouble();
        vesk::CBrushUnifiedStroke& first = b.unified.strokes[0];
        if (has("pSize"))
            first.sizeControl.enabled[vesk::CBrushInputControl::SourcePressure] = value("pSize").toBool();
        if (has("pAlpha"))
            first.opacityControl.enabled[vesk::CBrushInputControl::SourcePressure] = value("pAlpha").toBool();
        // Text that is no number reads as 0 and is then brought into the gamma range like other
        // values outside it.
        if (has("pGamma"))
            b.control = std::clamp(value("pGamma").toDouble(), WidgetBrushGamma::MIN_GAMMA,
                                   WidgetBrushGamma::MAX_GAMMA);
        if (has("stabilizer")) b.correction = value("stabilizer").toInt();
        if (has("aa")) first.aa = value("aa").toInt();
        // This kind has a soft edge unless pEdge says otherwise; erasers and patterns change only
        // when the key is there, and the other kinds ignore it.
        if (b.type == vesk::kBrushWC) {
            FirstTip(b)->softEdge = true;
            if (has("pEdge")) FirstTip(b)->softEdge = value("pEdge").toBool();
        } else if ((b.type == vesk::kBrushEraser || b.type == vesk::kBrushPattern) && has("pEdge")) {
            FirstTip(b)->softEdge = value("pEdge").toBool();
        }
        // The order of these steps matters: the preset goes in first, then pp overrides the
        // switch, then the single pp keys override the values. With iriNuki false and pp true the
        // effect ends up on, and a ppFadeInLen of 20 replaces whatever length was there.
        if (b.RedrawEnabled() && has("iriNuki")) {
            b.strokePP.enabled = value("iriNuki").toBool();
            b.strokePP.SetFadeInOutPreset();
        }
        if (has("pp")) b.strokePP.enabled = value("pp").toBool();
        if (b.strokePP.enabled) {
            vesk::CStrokePP& pp = b.strokePP;
            if (has("ppStylus")) pp.stylusMul = value("ppStylus").toDouble();
            if (has("ppFinger")) pp.fingerMul = value("ppFinger").toDouble();
            if (has("ppFadeInLen")) pp.fadeInLen = value("ppFadeInLen").toDouble();
            if (has("ppFadeOutLen")) pp.fadeOutLen = value("ppFadeOutLen").toDouble();
            if (has("ppFadeCurve"))
                pp.fadeFunc =
                    vesk::CStrokePP::Str2FadeFunction(value("ppFadeCurve").toString().toStdString());
            if (has("ppPoolInLen")) pp.inkPoolInLen = value("ppPoolInLen").toDouble();
            if (has("ppPoolOutLen")) pp.inkPoolOutLen = value("ppPoolOutLen").toDouble();
            if (has("ppPoolInAdd")) pp.inkPoolInAdd = value("ppPoolInAdd").toDouble();
            if (has("ppPoolOutAdd")) pp.inkPoolOutAdd = value("ppPoolOutAdd").toDouble();
            if (has("ppPoolCurve"))
                pp.inkFunc = vesk::CStrokePP::Str2InkFunction(value("ppPoolCurve").toString().toStdString());
        }
        if (b.UseBitmapFile() && has("bitmapFile"))
            FirstTip(b)->SetFile(value("bitmapFile").toString().toStdWString());
        if (b.UseTextureFile()) {
            if (has("textureFile")) first.textureFile = value("textureFile").toString().toStdWString();
            if (!first.textureFile.empty()) {
                if (has("textureOp")) first.SetTextureOp(value("textureOp").toInt());
                if (has("textureEffect")) first.SetTextureEffect(value("textureEffect").toDouble());
            }
        }
        if (b.type == vesk::kBrushProgram && has("script"))
            b.property.script = value("script").toString().toStdWString();

        // Options: slot 0 from "option", slot k from "option<k + 1>".
        const int slots = b.type == vesk::kBrushProgram ? 10 : std::min(b.property.count, 10);
        // Program brushes do not know their number of options beforehand, so all 10 slots are
        // tried and this count becomes the property count: option, option2 and option3 give 3.
        // Other kinds read no more slots than they have properties.
        int found = 0;
        for (int k = 0; k < slots; ++k) {
            const QString name = k == 0 ? QStringLiteral("option") : QStringLiteral("option%1").arg(k + 1);
            if (!Has(*s, g + name)) continue;
            b.property.slots[k].value = s->value(g + name).toInt();
            ++found;
        }
        // Runs after the options are read, since the conversions work on those values, and before
        // ForceValue, which therefore sees the converted ones.
        if (oldest) {
            if (typeText == QLatin1String("bitmap")) vesk::ConvertBrushPropBitmap(&b.property);
            if (typeText == QLatin1String("scatter")) vesk::ConvertBrushPropScatter(&b.property);
            if (typeText == QLatin1String("scatterwc")) vesk::ConvertBrushPropScatterWc(&b.property);
            if (typeText == QLatin1String("bitmapWc")) vesk::ConvertBrushPropBitmapWc(&b.property);
        }
        if (b.type == vesk::kBrushProgram)
            b.property.count = found;
        else
            b.property.ForceValue();
        items.push_back(vesk::CBrushListItem(b));
        ++count;
    }
    if (activeIndex) *activeIndex = s->value(QStringLiteral("activeIndex"), 0).toInt();
    return count;
}

// The scroll position that OpenList hands back is dropped. activeIndex is written even when the
// read fails, so the result has to be checked before the index is used.
bool WidgetBrushList::openSettingsBrushNew(const QString& path, std::vector<vesk::CBrushListItem>& items,
                                           std::vector<vesk::CBrushListGroup>& groups, int* activeIndex)
{
    int index = 0, scroll = 0;
    const bool ok = vesk::CDovidFileBrush::OpenList(path.toStdWString(), items, groups, index, scroll);
    if (activeIndex) *activeIndex = index;
    return ok;
}

// The scroll position is written as 0, which fits the reader above, as it ignores the stored one.
bool WidgetBrushList::saveSettingsBrushNew(const QString& path,
                                           const std::vector<vesk::CBrushListItem>& items,
                                           const std::vector<vesk::CBrushListGroup>& groups, int activeIndex)
{
    return vesk::CDovidFileBrush::SaveList(path.toStdWString(), items, groups, activeIndex, 0);
}

// Fills slot 0 from the preset files named in builtinSets, skipping those that are missing or fail
// to import. LoadLists empties the slot first; the fallback at the end depends on that, as it
// tests for an empty list.
void WidgetBrushList::InitListBrushNew()
{
    const QString preset = PresetFolder();
    AddDebug(QStringLiteral("dirPath: ") + QCoreApplication::applicationDirPath());
    AddDebug(QStringLiteral("presetPath: ") + preset);
    const TBrushFolders f = Folders();
    for (int i = 0; i < builtinSets.size(); ++i) {
        const QString path = preset + builtinSets[i];
        if (!QFile::exists(path)) {
            AddDebug(QStringLiteral("path not found: ") + path);
            continue;
        }
        AddDebug(QStringLiteral("path: ") + path);
        vesk::CBrushInfo b;
        bool ok = false;
        {
            vesk::CWaitCursorScope wait;
            ok = vesk::CDovidFileQVB::Import(path.toStdWString(), b, f.bitmap.toStdWString(),
                                             f.texture.toStdWString());
        }
        // A set that does not read adds nothing: a "NONAME" pen in its place would only puzzle the user.
        if (!ok) {
            AddDebug(QStringLiteral("QVB Import Failed: ") + path);
            continue;
        }
        // The name follows the position in builtinSets, not in the list, so a skipped file does
        // not shift the names after it: with set 1 missing, set 2 still gets text 1003.
        b.name = Trans_StrBrushList(1001 + i).toStdWString();
        lists[0].push_back(vesk::CBrushListItem(b));
        AddDebug(QStringLiteral("QVB Imported: ") + QString::fromStdWString(b.name));
    }
    if (lists[0].empty()) InitListBrush();
    OnResize();
}

void WidgetBrushList::InitListBrush()
{
    // The cast needs TBrushPreset to run from 0 to kPresetCount - 1 without gaps.
    for (int i = 0; i < kPresetCount; ++i) {
        vesk::CBrushListItem item;
        SetPreset(&item.brush, TBrushPreset(i));
        lists[0].push_back(item);
    }
}

// Appends seven erasers to slot 2: five from the table, then canvas and sketch from presets of
// their own.
void WidgetBrushList::InitListEraser()
{
    const std::wstring eraser = Str(3).toStdWString();
    const std::wstring soft = eraser + Str(41).toStdWString();
    const struct
    {
        double size;
        bool pressOpacity;
        double minSize;
        bool soft;
    } basic[] = {{8.5, false, 0, false},
                 {30, false, 0, false},
                 {15, true, 0.6, true},
                 {50, true, 0.6, true},
                 {150, true, 0.6, true}};
    // SetEraser comes first so that the row's values land on top of whatever it sets. The row {15,
    // true, 0.6, true} gives size 15, minimum 0.6, the soft name and a soft edge.
    for (const auto& e : basic) {
        vesk::CBrushListItem item;
        item.brush.SetEraser();
        item.brush.SetStatus(e.size, true, e.pressOpacity, e.minSize);
        item.brush.name = e.soft ? soft : eraser;
        if (e.soft) item.brush.unified.strokes[0].TipAlloc(0)->softEdge = true;
        lists[2].push_back(item);
    }
    vesk::CBrushListItem canvas;
    vesk::CDovidBrushPreset::SetEraserCanvas(&canvas.brush, eraser + Str(42).toStdWString());
    lists[2].push_back(canvas);
    vesk::CBrushListItem sketch;
    vesk::CDovidBrushPreset::SetEraserSketch(&sketch.brush, eraser + Str(43).toStdWString());
    lists[2].push_back(sketch);
}

// Loads brushes and erasers, each from the present layout, else from the older one, else from the
// defaults. The older file is tried only when the newer is absent: one that exists but does not
// read leads straight to the defaults.
void WidgetBrushList::LoadLists()
{
    const TBrushFolders f = Folders();
    struct
    {
        // 0 is for brushes and 2 for erasers; slots 1 and 3 hold the search results that
        // ApplySearch builds, so they are not loaded.
        int slot;
        QString xml, ini, groupIni;
        uint64_t* time;
    } files[] = {{0, f.BrushNew(), f.BrushIni(), f.BrushGroupIni(), &loadTimeBrush},
                 {2, f.EraserNew(), f.EraserIni(), f.EraserGroupIni(), &loadTimeEraser}};
    for (auto& file : files) {
        const uint64_t t0 = Now();
        CListEdit edit(this);
        std::vector<vesk::CBrushListItem>& items = lists[size_t(file.slot)];
        bool ok = false;
        int index = 0;
        if (QFile::exists(file.xml)) {
            ok = openSettingsBrushNew(file.xml, items, groups[size_t(file.slot)], &index);
        } else if (QFile::exists(file.ini)) {
            // The older lists keep their groups in a file of their own.
            groups[size_t(file.slot)].clear();
            if (QFile::exists(file.groupIni)) {
                std::unique_ptr<QSettings> groupFile(vesk::NewSettings(file.groupIni));
                groups[size_t(file.slot)] = NReadBrushGroups(*groupFile);
            }
            ok = openSettingsBrush(file.ini, items, &index) > 0;
            // The older lists keep their groups elsewhere: a group number naming no group here is none.
            const int ng = int(groups[size_t(file.slot)].size());
            // With two groups, the numbers -1, 0 and 1 stay, while 2 or -5 becomes -1.
            for (vesk::CBrushListItem& item : items)
                if (item.brush.group < -1 || item.brush.group >= ng) item.brush.group = -1;
        }
        if (ok) {
            activeIndices[size_t(file.slot)] = index;
        } else {
            // A failed read may leave some entries behind, and both default builders append, so
            // the slot has to be emptied first.
            items.clear();
            groups[size_t(file.slot)].clear();
            activeIndices[size_t(file.slot)] = 0;
            if (file.slot == 0)
                InitListBrushNew();
            else
                InitListEraser();
        }
        *file.time = Now() - t0;
    }
    // Waits until both slots are loaded, since Slot() may name either.
    SetBrush(ActiveIndex(Slot()));
    OnResize();
}

// Returns true only when both files were replaced; otherwise lastSaveFailure tells which stage
// stopped a save that was begun. Slots 1 and 3 are not written, being copies made by a search.
bool WidgetBrushList::SaveLists()
{
    const TBrushFolders f = Folders();
    if (f.data.isEmpty()) return false;
    // Both lists land or neither: each goes to a temporary beside its file and is forced to storage; the
    // renames follow only when both were written, and a failed second rename puts the first file back.
    vesk::CSafeSave brushes, erasers;
    bool ok = brushes.Begin(f.BrushNew().toStdWString()) && erasers.Begin(f.EraserNew().toStdWString());
    if (ok) {
        const auto temp = [](const vesk::CSafeSave& s) { return QString::fromStdWString(s.Temp()); };
        ok = brushes.Sync(saveSettingsBrushNew(temp(brushes), lists[0], groups[0], activeIndices[0]));
        // Sync stands left of the && so that it also runs when the brushes failed.
        ok = erasers.Sync(saveSettingsBrushNew(temp(erasers), lists[2], groups[2], activeIndices[2])) && ok;
    }
    lastSaveFailure = ok ? TSaveFailure::None : TSaveFailure::Write;
    if (ok) {
        // Only this rename is given true, as it is the one Undo may have to reverse.
        if (brushes.Rename(true)) {
            if (erasers.Rename()) return true;
            brushes.Undo();
            lastSaveFailure = TSaveFailure::EraserRename;
        } else {
            lastSaveFailure = TSaveFailure::BrushRename;
        }
    }
    brushes.Abort();
    erasers.Abort();
    AddDebug(QStringLiteral("saveSettingsBrush failed"));
    return false;
}
