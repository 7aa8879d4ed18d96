// The main window's keys of "Config.ini" and "Language.ini": which key goes where, in the order of the
// load at start-up and of the save at close. The records and the reading rules are in app/settings; this
// unit only binds each key to the engine, the panels, the option bars and the window's own values.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_refresh.h"
#include "app/colour/colour_swatches.h"
#include "app/colour/palette_widget.h"
#include "app/colour/pattern_panel.h"
#include "app/dialogs/dialog_lapse.h"
#include "app/dialogs/dialog_layer_opacity.h"
#include "app/docks/colour_dock.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/panels/brush_list.h"
#include "app/panels/reference/reference_main.h"
#include "app/panels/reference/reference_window.h"
#include "app/settings/config_table.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/shell_host.h"
#include "app/shell/window_state.h"
#include "app/strings/main_texts.h"
#include "app/widgets/dock_panel_state.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/base/ui_draw.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/stroke/brush_preview.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/auto_save.h"
#include "formats/resource/grad_list_file.h"

using namespace vesk;

namespace {

using T = TConfigType;

// The default bounds 0 and -1 form an inverted range, which marks a key that states no limits; a
// key with real limits passes lo below hi, such as 0 and 15. An invalid absent value means the key
// names no fallback of its own.
TConfigKey Key(const char* name, TConfigType type, QVariant absent = {}, double lo = 0, double hi = -1)
{
    return TConfigKey{QString::fromLatin1(name), type, std::move(absent), lo, hi};
}

// Index keys come from outside: an index outside the control's items is clamped into them.
void SetIndex(QComboBox* combo, int index)
{
    // The count test must come first: for an empty box the upper bound would be -1, and std::clamp
    // is undefined when its upper bound lies below its lower one. With 5 items, 9 selects item 4
    // and -2 selects item 0.
    if (combo->count() > 0) combo->setCurrentIndex(std::clamp(index, 0, combo->count() - 1));
}

QVariant Bool(bool b)
{
    return QVariant(b);
}

QVariant Int(int i)
{
    return QVariant(i);
}

// A key the file keeps for the readers that look it up when they need it: saved back as it stands (or its
// absent value), so every start finds it with its stored type.
TConfigEntry Kept(QSettings* s, const char* name, TConfigType type, QVariant absent)
{
    // The entry has no set function, and setEnvValue relies on that: a missing setter is its sign
    // to write the value to the settings instead of to a member. The getter holds its own copy of
    // the key because the entry is copied into the list after this function returns.
    TConfigEntry e;
    e.key = Key(name, type, absent);
    const TConfigKey key = e.key;
    e.get = [s, key]() { return NConfigRead(*s, key); };
    return e;
}

// For on/off switches kept in a numeric field. Any non-zero number counts as on, and loading
// writes exactly 1 or 0, so a field holding 2 is saved as true and comes back as 1.
template <typename Field> TConfigEntry Field8(const char* name, Field* field, QVariant absent = {})
{
    TConfigEntry e;
    e.key = Key(name, T::Bool, std::move(absent));
    e.get = [field]() { return Bool(*field != 0); };
    e.set = [field](const QVariant& v) { *field = Field(v.toBool() ? 1 : 0); };
    return e;
}

// The entry keeps the address of the field, not its value, so the field has to outlive the entry.
// Callers may replace single callbacks afterwards, as env/undoCutIndex does with its setter, and
// still keep this getter.
TConfigEntry IntField(const char* name, int* field, QVariant absent = {}, double lo = 0, double hi = -1)
{
    TConfigEntry e;
    e.key = Key(name, T::Int, std::move(absent), lo, hi);
    e.get = [field]() { return Int(*field); };
    e.set = [field](const QVariant& v) { *field = v.toInt(); };
    return e;
}

// The same binding as Field8 for a real bool, whose type needs no conversion to 1 or 0. It also
// serves as the base of CheckShowsField.
TConfigEntry BoolField(const char* name, bool* field, QVariant absent = {})
{
    TConfigEntry e;
    e.key = Key(name, T::Bool, std::move(absent));
    e.get = [field]() { return Bool(*field); };
    e.set = [field](const QVariant& v) { *field = v.toBool(); };
    return e;
}

// A check box restored from the key, saved from the tool settings' field.
TConfigEntry CheckFromControl(const char* name, QCheckBox* check, bool* field)
{
    TConfigEntry e;
    e.key = Key(name, T::Bool);
    e.get = [field]() { return Bool(*field); };
    // Only the box is set here; the field follows from the box. That is why saveSettings calls
    // applyControl before it reads the fields through the getters.
    e.set = [check](const QVariant& v) { check->setChecked(v.toBool()); };
    return e;
}

// A tool-settings field restored directly; the check box then shows it.
TConfigEntry CheckShowsField(const char* name, QCheckBox* check, bool* field)
{
    TConfigEntry e = BoolField(name, field);
    // Takes the state from the field and not from the loaded value, so the box agrees with
    // whatever the field holds once the setter is done.
    e.after = [check, field]() { check->setChecked(*field); };
    return e;
}

// Loading goes through the slider and saving through the field, as in CheckFromControl. The
// slider's own range therefore bounds what is loaded, since QSlider pulls a value outside its
// minimum and maximum back into them.
TConfigEntry SliderFromControl(const char* name, QSlider* slider, int* field)
{
    TConfigEntry e;
    e.key = Key(name, T::Int);
    e.get = [field]() { return Int(*field); };
    e.set = [slider](const QVariant& v) { slider->setValue(v.toInt()); };
    return e;
}

// An expansion combo box ("-3" ... "3") restored from -3..3, saved from the tool settings.
TConfigEntry ExpandFromControl(const char* name, QComboBox* combo, int* field)
{
    TConfigEntry e;
    e.key = Key(name, T::Int);
    e.get = [field]() { return Int(*field); };
    // The items run from -3 upwards, so adding 3 turns an amount into its index: -3 gives 0, 0
    // gives 3 and 3 gives 6. A stored 9 gives 12, which SetIndex brings back to the last item.
    e.set = [combo](const QVariant& v) { SetIndex(combo, v.toInt() + 3); };
    return e;
}

// The file holds the bare item index, so inserting or reordering items in such a box changes what
// an existing file means. Here the box is the only holder of the value; no tool-settings field is
// involved.
TConfigEntry ComboIndex(const char* name, QComboBox* combo, QVariant absent = {})
{
    TConfigEntry e;
    e.key = Key(name, T::Int, std::move(absent));
    e.get = [combo]() { return Int(combo->currentIndex()); };
    e.set = [combo](const QVariant& v) { SetIndex(combo, v.toInt()); };
    return e;
}

// Both directions use the box itself, so unlike CheckFromControl the saved value does not depend
// on applyControl having run.
TConfigEntry CheckItself(const char* name, QCheckBox* check, QVariant absent = {})
{
    TConfigEntry e;
    e.key = Key(name, T::Bool, std::move(absent));
    e.get = [check]() { return Bool(check->isChecked()); };
    e.set = [check](const QVariant& v) { check->setChecked(v.toBool()); };
    return e;
}

// An action without a key, run at its place in the load order, so it can rely on the entries
// before it. It is kept out of the save. setEnvValue looks entries up by key name and runs only
// the matching entry's after function, so changing a neighbouring key there does not run a Step.
TConfigEntry Step(std::function<void()> work)
{
    TConfigEntry e;
    e.after = std::move(work);
    e.save = false;
    return e;
}

// One colour channel, picked by a pointer to member. The getter asks the control for the colour
// when it is called, so the save writes the colour current at that moment.
TConfigEntry Colour(const char* name, bool back, uint8_t TBpp32::*component)
{
    TConfigEntry e;
    e.key = Key(name, T::UChar);
    e.get = [back, component]() {
        const CDovidControl* c = AM()->Control();
        return Int((back ? c->ColorBG() : c->Color()).*component);
    };
    e.load = false; // the colour restore reads them, only when it is on
    return e;
}

// The env keys in the order the save writes them.
const QStringList& EnvSaveOrder()
{
    // Differs from the load order in configEntries: env/layerUIMagIndex, for example, is loaded
    // soon after env/repaintPart but saved much later. The two env/qvzStream keys are left out
    // because saveSettings writes them in a second pass. A new Env key that is to be saved in this
    // pass needs its place here too.
    static const QStringList order = {"env/wheel",
                                      "env/wheelSmooth",
                                      "env/wheelSmoothSens",
                                      "env/rotate",
                                      "env/jpeg",
                                      "env/webp",
                                      "env/hideBrushCursor",
                                      "env/undoCutIndex",
                                      "env/repaintPart",
                                      "env/zoomType",
                                      "env/zoomDir",
                                      "env/brushCoord",
                                      "env/initAA",
                                      "env/showNaviRot",
                                      "env/fullPath",
                                      "env/rightSpoit",
                                      "env/brushPressureGamma",
                                      "env/useMonitorProfile",
                                      "env/referenceSync",
                                      "env/rightHanded",
                                      "env/ownWintab",
                                      "env/showVormelButton",
                                      "env/showPixivButton",
                                      "env/multiTouchRotate",
                                      "env/singleTouchPaint",
                                      "env/undoLayerVisible",
                                      "env/layerFolderType",
                                      "env/layerDetail",
                                      "env/layerThumbMin",
                                      "env/layerUIMagIndex",
                                      "env/keepUntil",
                                      "env/brushListTypeColor",
                                      "env/macTrackPad",
                                      "env/macTrackPadPanInvert",
                                      "env/showCanvasUsingMemory",
                                      "env/selectSubAlt",
                                      "env/layerCustomOpacity",
                                      "env/layerRemoveWarning",
                                      "env/tailEraserTool",
                                      "env/autoThumb",
                                      "env/autoThumbFolder",
                                      "env/autoThumbMax",
                                      "env/webViewDomain"};
    return order;
}

} // namespace

// Builds a fresh list for one run of keys; the load, the save, envValue and setEnvValue all use
// the same lists, so a key is bound in one place. Building a list neither reads nor changes a
// setting, since that happens only when a callback is called. The order of the entries is the load
// order. The callbacks hold raw pointers to the engine, the widgets and this window, so a list
// should be used at once and not stored.
std::vector<TConfigEntry> MainWindow::configEntries(TConfigRun run)
{
    std::vector<TConfigEntry> list;
    CDovidSystem* sys = AM()->System();
    CDovidControl* c = AM()->Control();
    VormelQt* q = AQ();
    QSettings* s = m_settings;

    switch (run) {
    case TConfigRun::ColorView: {
        // Without a colour dock or its picker these two keys get no entry, as the callbacks would
        // have nothing to work on.
        if (m_color && m_color->picker) {
            WidgetColorPicker* picker = m_color->picker;
            TConfigEntry type;
            type.key = Key("color/type", T::Int);
            // A negative type means the picker has none to report, and the getter then returns an
            // invalid QVariant instead of a number.
            type.get = [picker]() { return picker->Type() >= 0 ? Int(picker->Type()) : QVariant(); };
            type.set = [picker](const QVariant& v) { picker->SetType(v.toInt()); };
            list.push_back(type);
            TConfigEntry fix;
            fix.key = Key("color/fixTriangle", T::Bool);
            fix.get = [picker]() { return Bool(picker->Model().FixTriangle()); };
            fix.set = [picker](const QVariant& v) { picker->Model().SetFixTriangle(v.toBool()); };
            list.push_back(fix);
        }
        if (QAction* lock = m_ui->action_ColorLockPalette) {
            TConfigEntry e;
            e.key = Key("color/lockPalette", T::Bool);
            e.get = [lock]() { return Bool(lock->isChecked()); };
            WidgetPalette* palette = m_palette;
            // The menu action and the palette model each hold the lock, so both are set together.
            // The palette is optional: without it the action alone carries the state, and the
            // getter reads only the action.
            e.set = [lock, palette](const QVariant& v) {
                lock->setChecked(v.toBool());
                if (palette) palette->list->model.SetLocked(v.toBool());
            };
            list.push_back(e);
        }
        if (WidgetPalette* palette = m_palette) {
            TConfigEntry e;
            e.key = Key("color/paletteIndex", T::Int, {}, 0, 15);
            e.get = [palette]() { return Int(palette->combo->currentIndex()); };
            e.set = [palette](const QVariant& v) {
                SetIndex(palette->combo, v.toInt());
                // The index is read back from the box because SetIndex may have clamped it: a
                // stored 12 in a box of 10 items passes 9 on. The call is explicit because
                // QComboBox does not signal a change when the stored index is already the current
                // one.
                palette->afterSelectCombo(palette->combo->currentIndex());
            };
            list.push_back(e);
        }
        CDovidGrid* grid = &sys->grid;
        // This record is reused for several keys: push_back copies it, then key, get and set are
        // replaced. An after function or another member set on it would carry over into the
        // entries that follow, including view/gridSub further down.
        TConfigEntry g;
        g.key = Key("view/grid", T::Bool);
        g.get = [grid]() { return Bool(grid->Enabled()); };
        g.set = [grid](const QVariant& v) { grid->SetEnabled(v.toBool()); };
        list.push_back(g);
        g.key = Key("view/gridPixel", T::Bool);
        g.get = [grid]() { return Bool(grid->PixelGrid()); };
        g.set = [grid](const QVariant& v) { grid->SetPixelGrid(v.toBool()); };
        list.push_back(g);
        list.push_back(Field8("view/ruler", &sys->rulerShown, true));
        list.push_back(IntField("view/rulerType", &sys->rulerUnit, 0));
        list.push_back(Field8("view/guides", &sys->guidesShown, true));
        list.push_back(Field8("view/delay", &sys->viewDelay, false));
        TConfigEntry delay;
        // The delay is held as an unsigned long value, with 20 as the fallback and 10 to 100 as
        // the stated limits. The getter widens it to qulonglong, a type that QVariant knows on
        // every platform.
        delay.key = Key("view/delayMs", T::ULong, 20, 10, 100);
        delay.get = [sys]() { return QVariant::fromValue<qulonglong>(sys->viewDelayMs); };
        delay.set = [sys](const QVariant& v) { sys->viewDelayMs = v.toULongLong(); };
        list.push_back(delay);
        list.push_back(IntField("select/mode", &sys->selectMode, 1));
        TConfigEntry unit;
        unit.key = Key("view/gridUnit", T::Int);
        // The file uses its own numbering for the unit, so the enum value is converted in both
        // directions. Casting the stored number straight to TUnit would tie the file to the order
        // of the enum.
        unit.get = [grid]() { return Int(NGridUnitToStored(int(grid->Unit()))); };
        unit.set = [grid](const QVariant& v) {
            const int u = NGridUnitFromStored(v.toInt());
            // The conversion gives a negative result for a number it does not know; the grid then
            // keeps its present unit instead of taking a value outside the enum.
            if (u >= 0) grid->SetUnit(CDovidGrid::TUnit(u));
        };
        list.push_back(unit);
        g.key = Key("view/gridSub", T::Int);
        g.get = [grid]() { return Int(grid->Subdiv()); };
        g.set = [grid](const QVariant& v) { grid->SetSubdiv(v.toInt()); };
        list.push_back(g);
        // The grid distances differ only in key, type and accessor pair, so a local table feeds
        // one loop. Centimetre and millimetre distances are fractional and stored as Double, while
        // pixels and divisions are whole numbers. The callbacks are copied into the entries, so
        // nothing refers to the table after the loop.
        struct
        {
            const char* name;
            TConfigType type;
            std::function<QVariant()> get;
            std::function<void(const QVariant&)> set;
        } spacing[] = {
            {"view/gridCmX", T::Double, [grid]() { return QVariant(grid->CmX()); },
             [grid](const QVariant& v) { grid->SetCmX(v.toDouble()); }},
            {"view/gridCmY", T::Double, [grid]() { return QVariant(grid->CmY()); },
             [grid](const QVariant& v) { grid->SetCmY(v.toDouble()); }},
            {"view/gridMmX", T::Double, [grid]() { return QVariant(grid->MmX()); },
             [grid](const QVariant& v) { grid->SetMmX(v.toDouble()); }},
            {"view/gridMmY", T::Double, [grid]() { return QVariant(grid->MmY()); },
             [grid](const QVariant& v) { grid->SetMmY(v.toDouble()); }},
            {"view/gridPixelX", T::Int, [grid]() { return Int(grid->PixelX()); },
             [grid](const QVariant& v) { grid->SetPixelX(v.toInt()); }},
            {"view/gridPixelY", T::Int, [grid]() { return Int(grid->PixelY()); },
             [grid](const QVariant& v) { grid->SetPixelY(v.toInt()); }},
            {"view/gridDivX", T::Int, [grid]() { return Int(grid->DivX()); },
             [grid](const QVariant& v) { grid->SetDivX(v.toInt()); }},
            {"view/gridDivY", T::Int, [grid]() { return Int(grid->DivY()); },
             [grid](const QVariant& v) { grid->SetDivY(v.toInt()); }},
        };
        for (auto& sp : spacing) {
            TConfigEntry e;
            e.key = Key(sp.name, sp.type);
            e.get = sp.get;
            e.set = sp.set;
            list.push_back(e);
        }
        list.push_back(Field8("view/brushSize", &sys->brushSizeShown, false));
        break;
    }
    case TConfigRun::Tool: {
        // Most options here are loaded through their control and saved from the tool-settings
        // field, while some controls are their own source. The callbacks use the option bar
        // widgets without testing them for null, so the callers ask for this run only when
        // brushAACheck exists.
        list.push_back(CheckFromControl("tool/brushAA", brushAACheck, &c->brushAA));
        TConfigEntry corr;
        corr.key = Key("tool/brushCorrection", T::Int);
        // The file holds the correction value itself and not the position in the box. Loading
        // therefore translates the value to an index, and SetIndex still clamps a result outside
        // the items.
        corr.get = [c]() { return Int(c->brushCorrection); };
        QComboBox* combo = brushCorrectionCombo;
        corr.set = [combo](const QVariant& v) {
            SetIndex(combo, CDovidUI::BrushLatencyValueToIndex_Global(v.toInt()));
        };
        list.push_back(corr);
        // Bound straight to the field, with 3 and 300 as its limits. It is loaded before
        // tool/brushBothZero, but saveSettings writes it after that key.
        list.push_back(IntField("tool/brushMaxSpeed", &c->brushMaxSpeed, {}, 3, 300));
        list.push_back(CheckFromControl("tool/brushBothZero", brushBothZeroCheck, &c->brushBothZero));
        TConfigEntry dot;
        dot.key = Key("tool/dotPixel", T::Int);
        dot.get = [c]() { return Int(c->DotBrush()->dotSize); };
        QComboBox* dotCombo = dotPixelCombo;
        // The stored dot size counts from 1 and the items from 0: size 3 selects item 2. A stored
        // 0 gives -1, which SetIndex turns into item 0.
        dot.set = [dotCombo](const QVariant& v) { SetIndex(dotCombo, v.toInt() - 1); };
        list.push_back(dot);
        list.push_back(CheckFromControl("tool/fillAA", fillAACheck, &c->fillAA));
        list.push_back(
            SliderFromControl("tool/fillLassoThre", fillLassoToleranceSlider, &c->fillLassoThreshold));
        list.push_back(CheckFromControl("tool/fillLassoNarrow", fillLassoNarrowCheck, &c->fillLassoNarrow));
        list.push_back(CheckFromControl("tool/selectAA", selectAACheck, &c->selectAA));
        list.push_back(CheckFromControl("tool/selectPenAA", selectPenAACheck, &c->selectPenAA));
        list.push_back(CheckFromControl("tool/bucketAA", bucketAACheck, &c->bucketAA));
        list.push_back(ExpandFromControl("tool/bucketExtend", bucketExpandCombo, &c->bucketExtend));
        list.push_back(SliderFromControl("tool/bucketThre", bucketToleranceSlider, &c->bucketThreshold));
        list.push_back(CheckFromControl("tool/wandAA", wandAACheck, &c->wandAA));
        list.push_back(ExpandFromControl("tool/wandExtend", wandExpandCombo, &c->wandExtend));
        list.push_back(SliderFromControl("tool/wandThre", wandToleranceSlider, &c->wandThreshold));
        list.push_back(CheckFromControl("tool/moveUndoEach", moveEachCheck, &c->moveUndoEach));
        // Plain names, not a structured binding, here and for the onion colours: the lambdas capture them,
        // which clang 14 refuses for a binding.
        for (const auto& field :
             {std::pair{"tool/divideX", divideXSpin}, std::pair{"tool/divideY", divideYSpin}}) {
            const char* name = field.first;
            auto* spin = field.second;
            TConfigEntry e;
            e.key = Key(name, T::Int);
            // The spin box is the only holder of this number, so it is read back from the widget
            // when saving.
            e.get = [spin]() { return Int(spin->value()); };
            e.set = [spin](const QVariant& v) { spin->setValue(v.toInt()); };
            list.push_back(e);
        }
        list.push_back(ComboIndex("tool/divideUnitX", divideUnitXCombo));
        list.push_back(ComboIndex("tool/divideUnitY", divideUnitYCombo));
        list.push_back(CheckItself("tool/textAA", textAACheck));
        list.push_back(IntField("tool/frameWidth", &m_frameWidth, 10));
        // The colour-picking options from here on write their field first and then copy it to the
        // box, the reverse of the options above. The field is thus right even before applyControl
        // runs.
        list.push_back(CheckShowsField("tool/spoitIgnoreLayerColor", spoitIgnoreLayerColorCheck,
                                       &c->spoitIgnoreLayerColor));
        list.push_back(CheckShowsField("tool/spoitIgnoreDraft", spoitIgnoreDraftCheck, &c->spoitIgnoreDraft));
        list.push_back(CheckShowsField("tool/spoitTransparent", spoitTransparentCheck, &c->spoitTransparent));
        list.push_back(CheckShowsField("tool/spoitDrag", spoitDragCheck, &c->spoitDrag));
        list.push_back(ComboIndex("tool/spoitAverage", spoitAverageCombo));
        TConfigEntry path;
        path.key = Key("tool/pathOp", T::Int);
        QRadioButton* vertex = pathOpVertexRadio;
        QRadioButton* layer = pathOpLayerRadio;
        // 0 stands for the vertex button and 1 for the layer button. With neither checked there is
        // no choice to report, so the result is an invalid QVariant.
        path.get = [vertex, layer]() {
            return vertex->isChecked() ? Int(0) : (layer->isChecked() ? Int(1) : QVariant());
        };
        // Only 1 does anything. Any other value leaves the buttons and the tool as they are, so
        // vertex selection after a load rests on the state the window starts with.
        path.set = [layer](const QVariant& v) {
            if (v.toInt() != 1) return;
            layer->setChecked(true);
            // The tool is switched explicitly as well, so that it follows the restored button
            // without a click by the user.
            AM()->Tool()->SetPathLayerSelect();
        };
        list.push_back(path);
        list.push_back(CheckShowsField("tool/pathIgnoreDraft", pathIgnoreDraftCheck, &c->pathIgnoreDraft));
        list.push_back(CheckShowsField("tool/pathSameFrame", pathFrameLayerCheck, &c->pathSameFrame));
        break;
    }
    case TConfigRun::Etc: {
        list.push_back(IntField("etc/transformFilter", &q->transformFilter, 2));
        // Runs on the entry just pushed, so it must stay directly behind its push_back. A stored 0
        // is turned into 1, while 1, 2 and other values stay; the next save then writes 1 in place
        // of the 0. The mesh filter below follows the same rule.
        list.back().after = [q]() { q->transformFilter = q->transformFilter == 0 ? 1 : q->transformFilter; };
        list.push_back(IntField("etc/meshFilter", &q->meshFilter, 2));
        list.back().after = [q]() { q->meshFilter = q->meshFilter == 0 ? 1 : q->meshFilter; };
        list.push_back(IntField("etc/transformAnchor", &q->transformAnchor, 0));
        QAction* restore = m_ui->action_ColorRestore;
        // This switch decides on loading whether restoreColors uses the six colour keys below.
        // They are saved whether it is on or off, so the file holds the last colours even while
        // restoring is off.
        TConfigEntry e;
        e.key = Key("etc/colorRestore", T::Bool, false);
        e.get = [restore]() { return Bool(restore->isChecked()); };
        e.set = [restore](const QVariant& v) { restore->setChecked(v.toBool()); };
        list.push_back(e);
        list.push_back(Colour("etc/colorForeR", false, &TBpp32::r));
        list.push_back(Colour("etc/colorForeG", false, &TBpp32::g));
        list.push_back(Colour("etc/colorForeB", false, &TBpp32::b));
        list.push_back(Colour("etc/colorBgR", true, &TBpp32::r));
        list.push_back(Colour("etc/colorBgG", true, &TBpp32::g));
        list.push_back(Colour("etc/colorBgB", true, &TBpp32::b));
        break;
    }
    case TConfigRun::Env: {
        // Besides load and save, this run answers envValue and setEnvValue, which find an entry by
        // its key name. The position of a Step matters: several of them use the value loaded by
        // the key just before.
        list.push_back(Field8("env/wheel", &sys->wheelMode, false));
        list.push_back(Field8("env/wheelSmooth", &sys->wheelSmooth, false));
        list.push_back(IntField("env/wheelSmoothSens", &sys->wheelSmoothSens, 100, 30, 200));
        list.push_back(IntField("env/rotate", &sys->rotateStep, 30, 1, 90));
        list.push_back(IntField("env/jpeg", &q->jpegQuality, 95));
        list.push_back(IntField("env/webp", &q->webpQuality, 90));
        list.push_back(Kept(s, "env/hideBrushCursor", T::Bool, false));
        TConfigEntry undo = IntField("env/undoCutIndex", &m_undoCutIndex, 0);
        // Replaces the setter that IntField made, because the stored number is not taken as it is
        // but passed through a conversion to an index. The getter still reads m_undoCutIndex, so
        // the converted index is what gets saved.
        undo.set = [this](const QVariant& v) { m_undoCutIndex = NUndoCutIndexFromStored(v.toInt()); };
        // Setting the index alone changes only this window's member. Applying it belongs to the
        // entry itself, so it happens both on loading and after setEnvValue.
        undo.after = [this]() { applyUndoCut(); };
        list.push_back(undo);
        list.push_back(Field8("env/repaintPart", &sys->repaintPart, true));
        TConfigEntry mag = IntField("env/layerUIMagIndex", &m_layerUIMagIndex, 0);
        mag.after = [this]() { applyLayerUIMag(); };
        list.push_back(mag);
        list.push_back(IntField("env/keepUntil", &m_keepUntil, 7));
        // The target is a static member, so one value holds for every brush list view in the
        // process.
        list.push_back(BoolField("env/brushListTypeColor", &CDovidBrushListView::g_showTypeRect, true));
        list.push_back(IntField("env/zoomType", &sys->zoomType, 0));
        list.push_back(IntField("env/zoomDir", &sys->zoomDir, 0));
        // The pen-pressure interface lasts for the run: every start takes the pen tablet interface.
        list.push_back(Step([this]() {
            m_tabletApi = 1;
            applyTabletSettings();
        }));
        list.push_back(IntField("env/brushCoord", &m_brushCoord, 0));
        // The canvases take their strokes from the coordinates chosen.
        list.push_back(Step([this]() { WidgetCanvas::SetBrushCoordinate(m_brushCoord); }));
        list.push_back(BoolField("env/initAA", &m_initAA, true));
        list.push_back(Kept(s, "env/showNaviRot", T::Bool, false));
        list.push_back(Step([this]() {
            // This has to stay behind env/showNaviRot, so that the bar is refreshed after that key
            // has had its turn.
            if (m_navi) m_navi->refreshRotBar();
        }));
        list.push_back(BoolField("env/fullPath", &q->fullPath, false));
        list.push_back(Field8("env/rightSpoit", &sys->rightSpoit, false));
        // No fallback is named for the pressure exponent, so without a stored value the control
        // keeps the one it starts with. The limits are 0.2 and 4.0.
        TConfigEntry gamma;
        gamma.key = Key("env/brushPressureGamma", T::Double, {}, 0.2, 4.0);
        gamma.get = [c]() { return QVariant(c->brushPressPower); };
        gamma.set = [c](const QVariant& v) { c->brushPressPower = v.toDouble(); };
        list.push_back(gamma);
        list.push_back(BoolField("env/useMonitorProfile", &q->useMonitorProfile, true));
        list.push_back(BoolField("env/referenceSync", &q->referenceSync, true));
        list.push_back(Field8("env/rightHanded", &sys->rightHanded, true));
        // The preview has its own copy of the handedness, so the loaded field is passed on here;
        // afterEnvironment does the same when the user changes it later.
        list.push_back(Step([sys]() { CBrushPreview::SetRightHanded(sys->rightHanded != 0); }));
        list.push_back(BoolField("env/ownWintab", &m_ownWintab, true));
        // Overrides what the Tool run restored: with env/initAA on, a stored tool/brushAA of false
        // still ends up checked. It therefore has to run after both env/initAA and the Tool run.
        // The bucket, wand and text boxes keep their restored state. The boxes are tested for null
        // because the Env run also takes place without option bars.
        list.push_back(Step([this]() {
            if (!m_initAA) return;
            for (QCheckBox* check : {brushAACheck, fillAACheck, selectAACheck, selectPenAACheck})
                if (check) check->setChecked(true);
        }));
        list.push_back(Kept(s, "env/showVormelButton", T::Bool, true));
        list.push_back(Kept(s, "env/showPixivButton", T::Bool, true));
        VormelManager* am = AM();
        // Reused for both touch switches, with key and callbacks replaced before the second push.
        // These values live behind the manager's accessors, so there is no field whose address
        // could be bound.
        TConfigEntry touch;
        touch.key = Key("env/multiTouchRotate", T::Bool, true);
        touch.get = [am]() { return Bool(am->GetMultiTouchRotate()); };
        touch.set = [am](const QVariant& v) { am->SetMultiTouchRotate(v.toBool()); };
        list.push_back(touch);
        touch.key = Key("env/singleTouchPaint", T::Bool, true);
        touch.get = [am]() { return Bool(am->GetSingleTouchPaint()); };
        touch.set = [am](const QVariant& v) { am->SetSingleTouchPaint(v.toBool()); };
        list.push_back(touch);
        list.push_back(Field8("env/undoLayerVisible", &sys->undoLayerVisible, true));
        list.push_back(IntField("env/layerFolderType", &sys->layerFolderType, 0));
        // Held by the layer list; a missing key leaves the list's own start value.
        TConfigEntry detail;
        detail.key = Key("env/layerDetail", T::Bool);
        WidgetLayer* layerDock = m_widgetLayer;
        // Without a layer dock or its list there is no state to report, so the getter returns an
        // invalid QVariant, and the setter drops the value for the same reason.
        detail.get = [layerDock]() {
            return layerDock && layerDock->list ? Bool(layerDock->list->model.detail) : QVariant();
        };
        detail.set = [layerDock](const QVariant& v) {
            if (layerDock && layerDock->list) layerDock->list->model.detail = v.toBool();
        };
        list.push_back(detail);
        // The key and the field go by different names here: env/layerThumbMin is held in
        // layerThumbCrop. Searching for only one of them misses half of the uses.
        list.push_back(Field8("env/layerThumbMin", &sys->layerThumbCrop, true));
        list.push_back(IntField("env/layerCustomOpacity", &DialogLayerOpacity::gAlpha100, 66));
        list.push_back(BoolField("env/layerRemoveWarning", &m_layerRemoveWarning, false));
        list.push_back(BoolField("env/tailEraserTool", &m_tailEraserTool, true));
        list.push_back(Kept(s, "env/macTrackPad", T::Bool, true));
        list.push_back(Kept(s, "env/macTrackPadPanInvert", T::Bool, false));
        // The canvas titles read the switch from the shell's host; every open title follows it at once.
        TConfigEntry memory;
        memory.key = Key("env/showCanvasUsingMemory", T::Bool, true);
        CShellHost* host = m_host;
        // The host may be absent. The getter then has no value to give and the setter does
        // nothing, though the titles are still refreshed.
        memory.get = [host]() { return host ? Bool(host->showCanvasMemory) : QVariant(); };
        memory.set = [host](const QVariant& v) {
            if (host) host->showCanvasMemory = v.toBool();
        };
        memory.after = [this]() { updateCanvasTitles(); };
        list.push_back(memory);
        TConfigEntry alt;
        alt.key = Key("env/selectSubAlt", T::Bool);
        alt.get = []() { return Bool(CDovid::SelectSubAlt()); };
        alt.set = [](const QVariant& v) { CDovid::SetSelectSubAlt(v.toBool()); };
        list.push_back(alt);
        list.push_back(Kept(s, "env/autoThumb", T::Bool, false));
        list.push_back(Kept(s, "env/autoThumbFolder", T::Text, QStringLiteral("_thumb_")));
        list.push_back(Kept(s, "env/autoThumbMax", T::Int, 512));
        // A host that is neither of the two servers becomes the primary one.
        TConfigEntry web;
        web.key = Key("env/webViewDomain", T::Text);
        web.get = []() { return QVariant(VormelNet::gWebViewDomain); };
        // The stored host goes in first because WebViewDomainIndex takes no argument and works on
        // the global. The second line then replaces the global with the host belonging to that
        // index, so text from the file does not stay there unless it is one of the known hosts.
        web.set = [](const QVariant& v) {
            VormelNet::gWebViewDomain = v.toString();
            VormelNet::gWebViewDomain = VormelNet::WebViewDomain(VormelNet::WebViewDomainIndex());
        };
        list.push_back(web);
        // Both page-store switches start on; a stored key turns both to its negation.
        list.push_back(Step([]() {
            NFLAGS_pxv_enable_stream_gc = true;
            NFLAGS_pxv_keep_delete_vidx_for_verify = true;
        }));
        TConfigEntry gc;
        gc.key = Key("env/qvzStreamGCDisabled", T::Bool);
        // The key states the disabled case and the flags the enabled one, so a stored true sets
        // both flags to false. Reading one flag is enough because the setter changes the two
        // together.
        gc.get = []() { return Bool(!NFLAGS_pxv_enable_stream_gc); };
        gc.set = [](const QVariant& v) {
            NFLAGS_pxv_enable_stream_gc = !v.toBool();
            NFLAGS_pxv_keep_delete_vidx_for_verify = !v.toBool();
        };
        list.push_back(gc);
        TConfigEntry stats;
        stats.key = Key("env/qvzStreamStats", T::Bool, false);
        // The switch is kept by the auto-save object, so it is read and set through its accessors
        // and not through a field of this window.
        stats.get = [this]() { return Bool(m_autoSave.streamStatistics()); };
        stats.set = [this](const QVariant& v) { m_autoSave.setStreamStatistics(v.toBool()); };
        list.push_back(stats);
        break;
    }
    case TConfigRun::Gap: {
        // The leak options are held by their controls alone and start as unchecked with the first
        // item. This run needs the bucket, wand and fill lasso controls and the move edit, and
        // callers ask for it only when bucketLeakCheck exists.
        list.push_back(CheckItself("tool/BucketLeakChk", bucketLeakCheck, false));
        list.push_back(ComboIndex("tool/BucketLeakCmbIdx", bucketLeakCombo, 0));
        list.push_back(CheckItself("tool/WandLeakChk", wandLeakCheck, false));
        list.push_back(ComboIndex("tool/WandLeakCmbIdx", wandLeakCombo, 0));
        list.push_back(CheckItself("tool/FillLassoLeakChk", fillLassoLeakCheck, false));
        list.push_back(ComboIndex("tool/FillLassoLeakCmbIdx", fillLassoLeakCombo, 0));
        QLineEdit* edit = moveAmountEdit;
        TConfigEntry e;
        e.key = Key("tool/moveUnit", T::Text, QStringLiteral("10"));
        e.get = [edit]() { return QVariant(edit->text()); };
        // Loading turns the text into a number and shows that number, so text from the file never
        // reaches the box unparsed. Saving takes the text of the box as typed; it is parsed at the
        // next start.
        e.set = [edit](const QVariant& v) {
            edit->setText(QString::number(NMoveUnitFromText(v.toString())));
        };
        list.push_back(e);
        break;
    }
    case TConfigRun::Late: {
        for (const auto& field : {std::pair{"anime/onionColorPrev", &sys->onionColorPrev},
                                  std::pair{"anime/onionColorNext", &sys->onionColorNext}}) {
            const char* name = field.first;
            auto* colour = field.second;
            TConfigEntry e;
            // Unsigned, because a colour word with its top byte at 0xFF lies above the range of a
            // signed 32-bit integer.
            e.key = Key(name, T::UInt);
            e.get = [colour]() { return QVariant(uint(colour->Word())); };
            // Forces the top byte to 0xFF whatever the file holds, so a stored 0x00123456 becomes
            // 0xFF123456.
            e.set = [colour](const QVariant& v) { *colour = TBpp32::FromWord(v.toUInt() | 0xFF000000u); };
            list.push_back(e);
        }
        // These dialog values are static members, so they can be loaded before any such dialog is
        // opened and keep their value after it closes.
        list.push_back(BoolField("timelapse/always", &DialogLapse::gAlways, false));
        list.push_back(BoolField("timelapse/mirror", &DialogLapse::gMirror, false));
        list.push_back(BoolField("timelapse/select", &DialogLapse::gSelect, false));
        list.push_back(BoolField("timelapse/draft", &DialogLapse::gDraft, true));
        list.push_back(IntField("pattern/dropOp", &DialogLayerDrop::gType, 0));
        list.push_back(Kept(s, "pattern/newLayer", T::Bool, false));
        break;
    }
    }
    return list;
}

// Completes the Etc run: the six colour keys are not loaded there, and the switch that governs
// them must already have been restored. The refresh calls at the end run in both cases, so the
// colour views match the control even when no colour was restored.
void MainWindow::restoreColors()
{
    CDovidControl* c = AM()->Control();
    if (m_ui->action_ColorRestore->isChecked()) {
        auto component = [this](const char* name, uint8_t current) {
            const QVariant v = m_settings->value(QString::fromLatin1(name));
            // A channel without a stored value keeps its current one. The mask keeps only the low
            // byte, so 300 gives 44; it wraps and does not clamp to 255.
            return v.isValid() ? uint8_t(v.toInt() & 0xFF) : current;
        };
        TBpp32 fore = c->Color();
        TBpp32 back = c->ColorBG();
        // The constructor takes blue, green, red and alpha in that order. Alpha has no key and
        // stays as it is in the current colour.
        fore = TBpp32(component("etc/colorForeB", fore.b), component("etc/colorForeG", fore.g),
                      component("etc/colorForeR", fore.r), fore.a);
        back = TBpp32(component("etc/colorBgB", back.b), component("etc/colorBgG", back.g),
                      component("etc/colorBgR", back.r), back.a);
        c->SetColor(fore);
        c->SetColorBG(back);
    }
    NColourDockSpoit();
    NColourClearRGBFocus();
    NColourSyncPalette();
    UpdateDialogGrad();
    updateGradPreview(0);
}

// Opens the settings and loads the runs in a fixed order: the window state first, then the tool
// options, then the colours and the environment. The restored colour switch must be in place
// before restoreColors, and the Tool run before the Env run, whose env/initAA step overrides some
// of the restored boxes.
void MainWindow::openSettings()
{
    m_settings = NewSettings(m_paths.fileConfig);
    WidgetPattern::OpenSettings(m_settings);
    QSettings& s = *m_settings;
    m_adjustIconSize = s.value(QStringLiteral("main/adjustIconSize"), true).toBool();
    m_windowState = new WindowStateManager(m_settings, this, m_paths.fileInitialize);
    // Connected before restore is called, so a signal raised during the restore is not lost.
    // Without an initial state no restore is started, so the branch below calls
    // restoreDockVisibility itself.
    connect(m_windowState, &WindowStateManager::restoreFinished, this, &MainWindow::restoreDockVisibility);
    if (m_windowState->hasInitialState())
        m_windowState->restore();
    else
        restoreDockVisibility();
    restoreStyle(s.value(QStringLiteral("main/style"), QStringLiteral("Default")).toString());
    // Without a stored window state the window opens maximised. The flag is added to the present
    // state, so other state flags survive.
    if (!s.contains(QStringLiteral("main/windowState2")))
        setWindowState(QMainWindow::windowState() | Qt::WindowMaximized);

    // The start value for a file without tool/brushCorrection, which names no fallback of its own.
    // It has to be set before the Tool run, or it would replace the restored choice.
    if (brushCorrectionCombo) SetIndex(brushCorrectionCombo, 2);
    NLoadConfig(s, configEntries(TConfigRun::ColorView));
    // brushAACheck stands for the option bars as a whole: without it the Tool entries would call
    // into widgets that do not exist.
    if (brushAACheck) NLoadConfig(s, configEntries(TConfigRun::Tool));
    NLoadConfig(s, configEntries(TConfigRun::Etc));
    restoreColors();
    if (m_palette) {
        for (int i = 0; i < int(m_palette->groupNames.size()); ++i) {
            // The index is part of the key, so group 3 is read from palette/groupName3. A group
            // without a stored name keeps the one it has.
            const QVariant name = s.value(QStringLiteral("palette/groupName%1").arg(i));
            if (name.isValid()) m_palette->groupNames[size_t(i)] = name.toString();
        }
        m_palette->updateGroupName();
    }
    NLoadConfig(s, configEntries(TConfigRun::Env));
    if (WidgetBrush* brushes = Man()->Brush())
        if (WidgetBrushList* list = brushes->List()) list->SetSimple(false);
    AQ()->ReadMRU(s);
    if (bucketLeakCheck) NLoadConfig(s, configEntries(TConfigRun::Gap));
    NLoadConfig(s, configEntries(TConfigRun::Late));
    // An absent key arrives here as an invalid QVariant. The resulting id is not written at this
    // point; saveSettings stores it.
    m_installationId = NInstallationId(s.value(QStringLiteral("uuid")));
    if (m_brushWidget && m_brushWidget->Top()) m_brushWidget->Top()->openSettings(m_settings);
    setBrushTool();
}

// The language file is written first and on its own, so it is saved even when the main settings
// were never opened. The rest follows the runs of openSettings and ends with a single sync, which
// writes out everything stored before it and reports a failure.
void MainWindow::saveSettings()
{
    if (m_langSettings) {
        m_langSettings->setValue(QStringLiteral("language/index"), m_languageIndex);
        syncSettings(m_langSettings);
    }
    if (!m_settings) return;
    QSettings& s = *m_settings;
    // The tool settings are what the option keys are saved from: bring them up to the bars first.
    applyControl();
    // While the window is minimised, its geometry, the style, the dock states and the status bar
    // are not written, so the values from the last ordinary save stay in the file.
    if (!isMinimized()) {
        if (m_windowState) m_windowState->save();
        // Null means that no style could be determined, for instance because the menu is not
        // there; the style already stored is then kept.
        const QString style = currentStyle();
        if (!style.isNull()) s.setValue(QStringLiteral("main/style"), style);
        // Panels without a key are not remembered. The stored value says whether the panel is
        // shown, the opposite of Hidden.
        for (const TDockPanel& panel : m_dockPanels)
            if (panel.key) s.setValue(QString::fromLatin1(panel.key), !panel.state->Hidden());
        s.setValue(QStringLiteral("statusBar/visible"), statusBar()->isVisible());
    }
    s.setValue(QStringLiteral("window/locked"), m_ui->action_WindowLock->isChecked());
    s.setValue(QStringLiteral("edit/gammaDraw"), CDovid::DrawGamma());
    s.setValue(QStringLiteral("edit/gammaLayer"), CDovid::LayerGamma());
    NSaveConfig(s, configEntries(TConfigRun::ColorView));
    if (brushAACheck) {
        // Built once, so the order and the save work on the same entries. The loop copies the
        // list's order but moves tool/brushMaxSpeed: brushCorrection, brushMaxSpeed, brushBothZero
        // becomes brushCorrection, brushBothZero, brushMaxSpeed. It is put back only when
        // brushBothZero is met, so that key has to stay in the list.
        const std::vector<TConfigEntry> tool = configEntries(TConfigRun::Tool);
        QStringList order;
        for (const TConfigEntry& e : tool)
            if (e.key.name != QLatin1String("tool/brushMaxSpeed")) {
                order << e.key.name;
                if (e.key.name == QLatin1String("tool/brushBothZero"))
                    order << QStringLiteral("tool/brushMaxSpeed");
            }
        NSaveConfig(s, tool, order);
    }
    NSaveConfig(s, configEntries(TConfigRun::Etc));
    // Empty names are skipped and their keys are not removed, so a name stored earlier remains in
    // the file.
    if (m_palette)
        for (int i = 0; i < int(m_palette->groupNames.size()); ++i)
            if (!m_palette->groupNames[size_t(i)].isEmpty())
                s.setValue(QStringLiteral("palette/groupName%1").arg(i), m_palette->groupNames[size_t(i)]);
    const std::vector<TConfigEntry> env = configEntries(TConfigRun::Env);
    NSaveConfig(s, env, EnvSaveOrder());
    // Removes the key env/qvzStreamGC, which no entry here reads; the state is stored under
    // env/qvzStreamGCDisabled by the next call. The same env list is used again, this time with
    // just the two stream keys as its order.
    s.remove(QStringLiteral("env/qvzStreamGC"));
    NSaveConfig(s, env, {QStringLiteral("env/qvzStreamGCDisabled"), QStringLiteral("env/qvzStreamStats")});
    saveRoundingPolicy();
    if (bucketLeakCheck) NSaveConfig(s, configEntries(TConfigRun::Gap));
    NSaveConfig(s, configEntries(TConfigRun::Late));
    // The gradients go to a file of their own, so the sync below neither writes them nor reports
    // on them.
    CDovidFileGrad::SaveList(m_paths.fileGrad.toStdWString(), m_grads);
    AQ()->SaveMRU(s);
    s.setValue(QStringLiteral("uuid"), m_installationId);
    if (m_brushWidget && m_brushWidget->Top()) m_brushWidget->Top()->saveSettings(m_settings);
    syncSettings(m_settings);
}

// Keeps the rounding policy as a single byte in a file apart from the settings. Qt accepts this
// policy only before the application object is created, so it has to be readable that early.
// Opening for writing truncates the file, and when it cannot be opened the function returns
// without a message.
void MainWindow::saveRoundingPolicy()
{
    QFile file(VormelQt::RoundingPolicyPathV3(QStringLiteral("Kestvormel")));
    if (!file.open(QIODevice::WriteOnly)) return;
    const char policy = char(QGuiApplication::highDpiScaleFactorRoundingPolicy());
    file.write(&policy, 1);
}

bool MainWindow::syncSettings(QSettings* settings)
{
    // QSettings holds changes back and writes them later, so a write error shows in status only
    // after a sync. The result says whether the write succeeded.
    settings->sync();
    return reportSettingsWrite(settings->status() == QSettings::NoError, settings->fileName());
}

bool MainWindow::reportSettingsWrite(bool written, const QString& fileName)
{
    if (written) return true;
    // The post-increment lets only the first failure through to the message box; later ones just
    // return false. The counter belongs to the window and not to a file, so a failed language file
    // also silences a failure of the main settings that follows it.
    if (m_syncFailures++ > 0) return false;
    QString text = QStringLiteral("syncSettings Error: ") + fileName;
    const QFileInfo info(fileName);
    // The added text appears only for a file that exists but cannot be written. For other failures
    // the message shows just the file name.
    if (info.exists() && !info.isWritable()) text += QStringLiteral("\n\n") + Trans_StrMain(710);
    QMessageBox::warning(this, QString(), text, QMessageBox::Ok);
    return false;
}

// Finds the style by the string in the action's data, not by its visible text. When nothing
// matches, the menu keeps its current choice. setChecked raises toggled but not triggered, so code
// connected only to triggered does not run here.
void MainWindow::restoreStyle(const QString& style)
{
    QMenu* menu = findChild<QMenu*>(QStringLiteral("menu_Style"));
    if (!menu) return;
    for (QAction* action : menu->actions())
        if (action->data().toString() == style) {
            action->setChecked(true);
            return;
        }
}

// The counterpart of restoreStyle: it returns the data string of the first checked action. A
// missing menu or no checked action gives a null string, which saveSettings tests for.
QString MainWindow::currentStyle() const
{
    QMenu* menu = findChild<QMenu*>(QStringLiteral("menu_Style"));
    if (!menu) return {};
    for (QAction* action : menu->actions())
        if (action->isChecked()) return action->data().toString();
    return {};
}

// When the settings are not open, saveSettings returns early, but the brush and colour saves after
// it are still called.
void MainWindow::saveSettingsAll()
{
    saveSettings();
    saveSettingsBrush();
    saveSettingsBrushSize();
    saveSettingsColorPalette();
    saveSettingsColorHistory();
}

// Builds the whole Env list for one lookup, which suits a dialog better than a tight loop. An
// unknown key gives an invalid QVariant. Keys made by Kept are read through m_settings, so
// openSettings must have run before one of them is asked for.
QVariant MainWindow::envValue(const QString& key)
{
    for (const TConfigEntry& e : configEntries(TConfigRun::Env))
        if (e.key.name == key) return e.get ? e.get() : QVariant();
    return QVariant();
}

// A key the file only keeps is stored in the settings, where its readers look it up; the others go to
// their member and then run their load step (the undo buffer and layer zoom put themselves in effect).
void MainWindow::setEnvValue(const QString& key, const QVariant& value)
{
    // Only the first entry with this name is used, and an unknown key is ignored. A value that
    // goes to a member reaches the file only with the next saveSettings.
    for (const TConfigEntry& e : configEntries(TConfigRun::Env)) {
        if (e.key.name != key) continue;
        // Converted before the branch, so the member and the file both receive the type the key
        // declares, whatever type the caller passed.
        const QVariant v = NConfigConvert(e.key, value);
        if (e.set)
            e.set(v);
        else if (m_settings)
            NConfigWrite(*m_settings, e.key, v);
        if (e.after) e.after();
        return;
    }
}

void MainWindow::updateCanvasTitles()
{
    for (WidgetCanvas* c : Children())
        AQ()->updateWindowTitle(c);
}

// Brings the open views up to date after environment options have changed. The thumbnails and the
// canvas layout are redone for the active canvas only. Reloading cursors and rebuilding the brush
// preview are limited to a real change of handedness, while the rotation bar, the reference view
// and the brush list are refreshed on each call.
void MainWindow::afterEnvironment(bool handednessChanged)
{
    if (WidgetCanvas* c = AC(); c && c->Canvas()) {
        // The engine resizes the thumbnails before the layer list is laid out again, so the list
        // works with their new size.
        c->Canvas()->Engine()->ResizeLayerThumb();
        if (m_widgetLayer && m_widgetLayer->list) m_widgetLayer->list->OnResize();
        c->onResize();
    }
    // The title options (the full path, the memory figure) hold for every canvas, not only the active one.
    updateCanvasTitles();
    if (handednessChanged) {
        for (WidgetCanvas* c : Children())
            c->LoadCursorKV();
        // Set before the preview is rebuilt below; otherwise it would be drawn once more for the
        // former hand.
        CBrushPreview::SetRightHanded(AM()->System()->rightHanded != 0);
        if (m_brushPreview) {
            m_brushPreview->UpdateBrush();
            m_brushPreview->UpdateView();
        }
    }
    if (m_navi) m_navi->refreshRotBar();
    if (m_reference && m_reference->referenceMain) m_reference->referenceMain->update();
    if (m_brushWidget && m_brushWidget->List()) m_brushWidget->List()->UpdateView();
}
