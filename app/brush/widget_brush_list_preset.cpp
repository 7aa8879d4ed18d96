// The built-in presets of the brush list, the resource files they and the built-in brush sets use, and the
// command that restores the default lists.
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/glue/vormel_manager.h"
#include "app/panels/brush_thumb_worker.h"
#include "app/strings/brush_edit_texts.h"
#include "app/strings/brush_list_texts.h"
#include "engine/brush/brush_presets.h"
#include "engine/document/dovid_control.h"
#include "engine/script/brush_program.h"
#include "engine/unified/unified_presets.h"
#include "vesk/core/wait_cursor.h"

namespace {

using TSetter = vesk::CDovidBrushPreset::TSetter;

// SetPreset picks a row by using the preset's enum value as the index, so a new preset needs a row
// at its own position here and a case in PresetName. The table is sized by kPresetCount, so a row
// left out at the end would be zero-filled: null setter and null resource.
struct TPresetRow
{
    TSetter setter;       // null for script presets
    const char* resource; // tip image or script; null for none
};

// In the order of WidgetBrushList::TBrushPreset.
const TPresetRow kPresets[WidgetBrushList::kPresetCount] = {
    {vesk::CDovidBrushPreset::SetPen, nullptr},
    {vesk::CDovidBrushPreset::SetPenFade, nullptr},
    {vesk::CDovidBrushPreset::SetPencil, nullptr},
    {vesk::CDovidBrushPreset::SetPencil2, nullptr},
    {vesk::CDovidBrushPreset::SetPencil3, nullptr},
    {vesk::CDovidBrushPreset::SetEraser, nullptr},
    {vesk::CDovidBrushPreset::SetAir, nullptr},
    {vesk::CDovidBrushPreset::SetAir2, nullptr},
    {vesk::CDovidBrushPreset::SetWater, nullptr},
    {vesk::CDovidBrushPreset::SetWater2, nullptr},
    {vesk::CDovidBrushPreset::SetBlur, nullptr},
    {vesk::CDovidBrushPreset::SetFinger, nullptr},
    {vesk::CDovidBrushPreset::SetMix, nullptr},
    {vesk::CDovidBrushPreset::SetMix2, nullptr},
    {vesk::CDovidBrushPreset::SetEdge, nullptr},
    {vesk::CDovidBrushPreset::SetEdge2, nullptr},
    {vesk::CDovidBrushPreset::SetBitmapHira, ":/images_brush/bb_hirafude_rnd.png"},
    {vesk::CDovidBrushPreset::SetBitmapLeaf, ":/images_brush/bb_leaf.png"},
    {vesk::CDovidBrushPreset::SetBitmapLeaf2, ":/images_brush/bb_leaf2.png"},
    {vesk::CDovidBrushPreset::SetBitmapFlower, ":/images_brush/bb_flower.png"},
    {vesk::CDovidBrushPreset::SetBitmapParticle, ":/images_brush/bb_particle.png"},
    {vesk::CDovidBrushPreset::SetBitmapStar, ":/images_brush/bb_star.png"},
    {vesk::CDovidBrushPreset::SetBitmapStar2, ":/images_brush/bb_star2.png"},
    {vesk::CDovidBrushPreset::SetBitmapStar3, ":/images_brush/bb_star3.png"},
    {vesk::CDovidBrushPreset::SetBitmapStalk, ":/images_brush/bb_stalk.png"},
    {vesk::CDovidBrushPreset::SetBitmapStalk2, ":/images_brush/bb_stalk2.png"},
    {vesk::CDovidBrushPreset::SetBitmapStalk3, ":/images_brush/bb_stalk3.png"},
    {vesk::CDovidBrushPreset::SetBitmapArrow, ":/images_brush/bb_arrow.png"},
    {vesk::CDovidBrushPreset::SetBitmapRamen, ":/images_brush/bb_ramen.png"},
    {nullptr, ":/bs/marker.bs"},
    {nullptr, ":/bs/moco.bs"},
    {nullptr, ":/bs/symm_x.bs"},
    {nullptr, ":/bs/symm_rot.bs"},
    {nullptr, ":/bs/symm_rot2.bs"},
    {nullptr, ":/bs/thorn.bs"},
    {nullptr, ":/bs/kakeami.bs"},
    {nullptr, ":/bs/mizutama.bs"},
    {nullptr, ":/bs/analog.bs"},
    {vesk::CDovidBrushPreset::SetBitmapVormel, ":/images_brush/bb_kestvormel.png"},
    {vesk::CDovidBrushPreset::SetBitmapVormel2, ":/images_brush/bb_kestvormel2.png"},
    {vesk::CDovidBrushPreset::SetBitmapVormel3, ":/images_brush/bb_kestvormel3.png"},
};

// Full resource paths, handed to InitPresetTexture as they stand, unlike the bare names in kPaths.
const char* const kTextures[] = {":/images_brush/preset_canvas.qvp", ":/images_brush/preset_cloth.qvp",
                                 ":/images_brush/preset_noise.qvp", ":/images_brush/preset_noise2.qvp",
                                 ":/images_brush/preset_sketch.qvp"};

// Bare names without folder or extension: InitPresetSVGPath turns "preset_arrow" into
// ":/images_path/preset_arrow.txt".
const char* const kPaths[] = {
    "preset_arrow",       "preset_rect",         "preset_heart",         "preset_diamond",
    "preset_lightning",   "preset_drop",         "preset_butterfly",     "preset_trump_spade",
    "preset_trump_heart", "preset_trump_clover", "preset_trump_diamond", "preset_sparkling",
    "preset_sparkling2",  "preset_sparkling3",   "preset_cross",         "preset_arrow2",
    "preset_flower",      "preset_flower2",      "preset_flower3",       "preset_magatama",
    "preset_cat",         "preset_kvse_logo"};

// Gives the part after the last slash: ":/images_brush/bb_leaf.png" becomes "bb_leaf.png". Without
// a slash lastIndexOf returns -1, so mid(0) gives the whole string back.
QString FileOf(const QString& resource)
{
    return resource.mid(resource.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// Copies a built-in resource into a user folder under its own file name. True means that a file of
// that name is in the folder, whether copied now or found there; false means that the caller must
// not refer to it. A file already there is kept, so the user's edits to it survive, and a changed
// resource does not reach a folder that holds an earlier copy.
bool WidgetBrushList::InstallResource(const QString& resource, const QString& folder)
{
    // With an empty folder the target would be a bare file name, resolved against the process's
    // working directory.
    if (folder.isEmpty()) return false;
    // Joined without a separator, so the folder passed in has to end with one.
    const QString target = folder + FileOf(resource);
    // Tested before the resource itself, so a file the user already has counts even if the
    // resource is gone.
    if (QFile::exists(target)) return true;
    if (!QFile::exists(resource)) return false;
    if (!QFile::copy(resource, target)) return false;
    // Copies of resources come out read-only; the user may edit them.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    return true;
}

// Builds the display name from the text tables, adding a suffix for the variants of one brush.
// Names are not unique, since kPresetAir and kPresetAir2 share one, so they cannot serve as keys
// for a preset.
QString WidgetBrushList::PresetName(TBrushPreset preset)
{
    // Two separate text tables with ids of their own: bl reads the brush list texts and be the
    // brush edit texts, so an id is meaningful only together with its helper.
    auto bl = [](int id) { return Trans_StrBrushList(id); };
    auto be = [](int id) { return Trans_StrBrushEdit(id); };
    switch (preset) {
    case kPresetPen:
        return bl(0);
    case kPresetPenFade:
        return bl(10);
    case kPresetPencil:
        return bl(1);
    case kPresetPencil2:
        return bl(1) + bl(42);
    case kPresetPencil3:
        return bl(1) + bl(43);
    case kPresetEraser:
        return bl(3);
    case kPresetAir:
    case kPresetAir2:
        return bl(2);
    case kPresetWater:
        return bl(4);
    case kPresetWater2:
        return bl(4) + bl(44);
    case kPresetBlur:
        return bl(5);
    case kPresetFinger:
        return bl(6);
    case kPresetMix:
        return be(48);
    case kPresetMix2:
        return be(48) + QStringLiteral("2");
    case kPresetEdge:
        return be(33);
    case kPresetEdge2:
        return be(33) + QStringLiteral("2");
    case kPresetBitmapHira:
        return bl(118);
    case kPresetBitmapLeaf:
        return bl(115);
    case kPresetBitmapLeaf2:
        return bl(115) + QStringLiteral("2");
    case kPresetBitmapFlower:
        return bl(116);
    case kPresetBitmapParticle:
        return bl(117);
    case kPresetBitmapStar:
        return bl(119);
    case kPresetBitmapStar2:
        return bl(119) + QStringLiteral("2");
    case kPresetBitmapStar3:
        return bl(119) + QStringLiteral("3");
    case kPresetBitmapStalk:
        return bl(120);
    case kPresetBitmapStalk2:
        return bl(120) + QStringLiteral("2");
    case kPresetBitmapStalk3:
        return bl(120) + QStringLiteral("3");
    case kPresetBitmapArrow:
        return bl(121);
    case kPresetBitmapRamen:
        return bl(122);
    case kPresetScriptMarker:
        return bl(100);
    case kPresetScriptMoco:
        return bl(101);
    case kPresetScriptSymmX:
        return bl(102);
    case kPresetScriptSymmRot:
        return bl(103);
    case kPresetScriptSymmRot2:
        return bl(103) + QStringLiteral(" 2");
    case kPresetScriptThorn:
        return bl(104);
    case kPresetScriptKakeami:
        return bl(105);
    case kPresetScriptMizutama:
        return bl(106);
    case kPresetScriptAnalog:
        return bl(107);
    case kPresetBitmapVormel:
        return QStringLiteral("Kestvormel");
    case kPresetBitmapVormel2:
        return QStringLiteral("Kestvormel2");
    case kPresetBitmapVormel3:
        return QStringLiteral("Kestvormel3");
    // Reached by kPresetCount or a number outside the enum; the caller gets an empty name.
    default:
        return QString();
    }
}

// Installs the tip image, then points the brush at the installed copy and loads it. If the
// resource is missing or cannot be installed, the brush is left as the caller passed it.
void WidgetBrushList::SetPresetMaterial(vesk::CBrushInfo* brush, const QString& resource)
{
    if (!brush || !QFile::exists(resource)) return;
    if (!InstallResource(resource, Folders().bitmap)) return;
    // The same helper that InstallResource uses for its target, so the name in the brush matches
    // the file in the bitmap folder.
    const QString file = FileOf(resource);
    WidgetBrush::InitBitmapBrush(brush, file, file);
    // Held for the load alone and released on return, before SetPreset runs the row's setter. A
    // std::mutex cannot be locked twice by one thread, so no caller may already hold it.
    std::lock_guard<std::mutex> lock(vesk::gBrushThumbMutex);
    vesk::AM()->Control()->BrushResource()->LoadBrushFiles(brush);
}

// Does for script presets what material and setter do together for the others. The name is passed
// in and stored here because a script row has no setter to do it.
void WidgetBrushList::SetPresetScript(vesk::CBrushInfo* brush, const QString& resource,
                                      const std::wstring& name)
{
    if (!brush || !QFile::exists(resource)) return;
    if (!InstallResource(resource, Folders().script)) return;
    brush->SetProgram();
    brush->name = name;
    // Only the file name is stored, ":/bs/marker.bs" giving "marker.bs". It is set before
    // SetParam, which is called on the brush with its script already named.
    brush->property.script = FileOf(resource).toStdWString();
    (void)vesk::CDovidBrushProgram::SetParam(brush, true, false);
}

// Turns any brush into the given preset. The brush is reset first, so nothing of its earlier
// settings carries over, and an out-of-range preset leaves it in the initialized state.
void WidgetBrushList::SetPreset(vesk::CBrushInfo* brush, TBrushPreset preset)
{
    if (!brush) return;
    brush->Initialize();
    // Guards the index into kPresets; kPresetCount itself is one past the last row.
    if (preset < 0 || preset >= kPresetCount) return;
    const TPresetRow& row = kPresets[preset];
    const std::wstring name = PresetName(preset).toStdWString();
    // A null setter marks a script row, whose resource is the script and not a tip image.
    if (!row.setter) {
        SetPresetScript(brush, QString::fromLatin1(row.resource), name);
        return;
    }
    // The tip goes in before the setter, which therefore works on a brush whose bitmap is already
    // set up. For kPresetBitmapLeaf, bb_leaf.png is installed and loaded, then SetBitmapLeaf runs.
    // The setter runs even if the tip could not be installed.
    if (row.resource) SetPresetMaterial(brush, QString::fromLatin1(row.resource));
    row.setter(brush, name);
}

// The kinds 1 to 5 must keep the same meaning as in SetPresetUnified. These names are fixed text
// outside the translation tables, and fromUtf8 decodes the literals as UTF-8.
QString WidgetBrushList::PresetNameUnified(int kind)
{
    switch (kind) {
    case 1:
        return QString::fromUtf8("色混ぜ");
    case 2:
        return QString::fromUtf8("Sマーカー");
    case 3:
        return QString::fromUtf8("Sマーカー (混色)");
    case 4:
        return QString::fromUtf8("スマッジ/指先");
    case 5:
        return QString::fromUtf8("ぼかし");
    default:
        return QString();
    }
}

// Resets the brush and applies one of the unified presets. An unknown kind leaves the initialized
// brush with an empty name.
void WidgetBrushList::SetPresetUnified(vesk::CBrushInfo* brush, int kind)
{
    if (!brush) return;
    brush->Initialize();
    switch (kind) {
    case 1:
        vesk::CUnifiedPreset::SetSmudge(brush);
        break;
    case 2:
        vesk::CUnifiedPreset::SetSaiMarker(brush);
        break;
    case 3:
        vesk::CUnifiedPreset::SetSaiMarkerMix(brush);
        break;
    case 4:
        vesk::CUnifiedPreset::SetSmudge2(brush);
        break;
    case 5:
        vesk::CUnifiedPreset::SetBlur(brush);
        break;
    default:
        break;
    }
    // Set after the preset, so this name replaces whatever the preset call may have put there.
    brush->name = PresetNameUnified(kind).toStdWString();
}

// Each texture is installed on its own and the result is ignored, so one that fails does not stop
// those after it.
void WidgetBrushList::InitPresetTextures()
{
    for (const char* t : kTextures)
        InitPresetTexture(QString::fromLatin1(t));
}

void WidgetBrushList::InitPresetTexture(const QString& resource)
{
    InstallResource(resource, Folders().texture);
}

void WidgetBrushList::InitPresetSVGPath()
{
    for (const char* p : kPaths)
        InitPresetSVGPath(QStringLiteral(":/images_path/%1.txt").arg(QLatin1String(p)));
}

void WidgetBrushList::InitPresetSVGPath(const QString& resource)
{
    InstallResource(resource, Folders().path);
}

// Rebuilds the brush list in lists[0] and the eraser list in lists[2] from the defaults, dropping
// what the user had in them. No other slot is cleared here.
void WidgetBrushList::RestorePreset()
{
    {
        vesk::CWaitCursorScope wait;
        // The inner block ends the edit before the selection is set, so the calls after it see
        // finished lists.
        CListEdit edit(this);
        lists[0].clear();
        InitListBrushNew();
        lists[2].clear();
        InitListEraser();
        // Clearing the lists destroyed their items, and a brush pointer into them would dangle.
        // The control is given null before a new current brush is chosen.
        vesk::AM()->Control()->SetBrushInfo(nullptr);
    }
    // Index 0 needs at least one entry; -1 stands for no selection when the model has no list or
    // an empty one.
    model.SetActiveIndex(model.List() && !model.List()->empty() ? 0 : -1);
    SetCurrentBrush();
    OnResize();
    // Last, so that the rebuilt lists are what gets stored.
    SaveLists();
}
