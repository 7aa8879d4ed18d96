// The editor of one stroke layer of a unified brush: its Basic, Stroke/Color, Tip, Scatter and Texture
// pages over the brush the brush editor edits. One table binds every control to its field: how a load
// turns the field into a control position, how the write-back turns the position into the field, and the
// caption beside it. A control that still shows the position it was loaded with writes the field's loaded
// value back exactly, so that a write-back (which rewrites all three layers) never changes what the user
// did not touch, even where the control cannot show the value.
#pragma once

#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/unified/unified_settings.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QSliderHD;
class QTabWidget;
class QVBoxLayout;
class WidgetBES_Basic;
class WidgetBES_Scatter;
class WidgetBES_Stroke;
class WidgetBES_Texture;
class WidgetBES_Tip;

// Every bound control, in table order, with the type its getter returns.
#define KV_STROKE_BINDINGS(X)                                                                                \
    X(Draw, int)                                                                                             \
    X(Merge, int)                                                                                            \
    X(Blend, int)                                                                                            \
    X(AA, int)                                                                                               \
    X(AASoftness, int)                                                                                       \
    X(Darker, bool)                                                                                          \
    X(Interval, double)                                                                                      \
    X(SizeMul, double)                                                                                       \
    X(Opacity, double)                                                                                       \
    X(OpacityAdjust, bool)                                                                                   \
    X(Mix, int)                                                                                              \
    X(DrawColor, int)                                                                                        \
    X(StrokeColorOfsCS, int)                                                                                 \
    X(StrokeColorOfsHue, int)                                                                                \
    X(StrokeColorOfsSat, int)                                                                                \
    X(StrokeColorOfsLight, int)                                                                              \
    X(StrokeColorJitterCS, int)                                                                              \
    X(StrokeColorJitterHue, int)                                                                             \
    X(StrokeColorJitterSat, int)                                                                             \
    X(StrokeColorJitterLight, int)                                                                           \
    X(StrokeColorJitterAlpha, int)                                                                           \
    X(WcMix, int)                                                                                            \
    X(WcWater, int)                                                                                          \
    X(WcExt, int)                                                                                            \
    X(OfsX, double)                                                                                          \
    X(OfsY, double)                                                                                          \
    X(TipSelectIndex, int)                                                                                   \
    X(TipSelectOrder, int)                                                                                   \
    X(TipDrawCount, int)                                                                                     \
    X(TipType, int)                                                                                          \
    X(TipColorStroke, bool)                                                                                  \
    X(TipColor, int)                                                                                         \
    X(TipOpacity, int)                                                                                       \
    X(TipJitterCS, int)                                                                                      \
    X(TipJitterHue, int)                                                                                     \
    X(TipJitterSat, int)                                                                                     \
    X(TipJitterLight, int)                                                                                   \
    X(TipJitterAlpha, int)                                                                                   \
    X(TipRotType, int)                                                                                       \
    X(TipRotDeg, double)                                                                                     \
    X(TipRotRandom, double)                                                                                  \
    X(TipStrokeRotRandom, double)                                                                            \
    X(TipMul, int)                                                                                           \
    X(TipTransformX, int)                                                                                    \
    X(TipTransformY, int)                                                                                    \
    X(TipWeight, int)                                                                                        \
    X(TipSoftEdge, bool)                                                                                     \
    X(TipSoftEdgeHardness, double)                                                                           \
    X(ScatterEnabled, bool)                                                                                  \
    X(ScatterStrong, double)                                                                                 \
    X(ScatterSize, double)                                                                                   \
    X(ScatterRandom, double)                                                                                 \
    X(ScatterSpread, double)                                                                                 \
    X(ScatterPoint, bool)                                                                                    \
    X(ScatterPointRange, double)                                                                             \
    X(TextureEnabled, bool)                                                                                  \
    X(TextureFile, std::wstring)                                                                             \
    X(TextureTarget, int)                                                                                    \
    X(TextureOp, int)                                                                                        \
    X(TextureEffect, double)                                                                                 \
    X(TextureSizeMul, double)                                                                                \
    X(TextureBright, int)                                                                                    \
    X(TextureContrast, int)                                                                                  \
    X(TextureInvert, bool)                                                                                   \
    X(TextureInvertErasing, bool)                                                                            \
    X(TextureRandomOfs, bool)

class WidgetBrushEditStroke : public QWidget
{
    Q_OBJECT

public:
#define KV_BIND_ENUM(name, type) kBind##name,
    enum TBind { KV_STROKE_BINDINGS(KV_BIND_ENUM) kBindCount };
#undef KV_BIND_ENUM
    enum TControlKind { kCombo, kCheck, kSlider };
    // One row of the table, as the tests and the developer read it.
    struct TBindingInfo
    {
        TBind id;
        const char* control; // the page member
        TControlKind kind;
        bool tip; // a field of the current tip, else of the stroke layer
    };

    explicit WidgetBrushEditStroke(QWidget* parent = nullptr);
    ~WidgetBrushEditStroke() override;

    static QString Str(int id);
    // Fills a draw-colour combo; mode 0 adds "Gradient". Also makes it wheel-proof.
    static void InitDrawColor(QComboBox* combo, int mode);
    static const std::vector<TBindingInfo>& Bindings();
    QWidget* BindingControl(TBind id) const;
    QLabel* BindingCaption(TBind id) const;

    // Loads stroke s and tip t (clamped into the tip list) of the brush into every control; reads only.
    void getBrushUnified(vesk::CBrushUnified& unified, int s, int t);
    void getBrushUnified();
    // The dialog's write-back: every control into the layer and its current tip, then the layer's
    // gradient tables and input-control tables rebuilt.
    void store(vesk::CBrushUnifiedStroke& stroke) const;

    void updateTipListCombo(const vesk::CBrushUnified& unified, int s);
    void updateTipListCombo();
    void updateTipGroupCaption();
    void ReloadTipMaterialCombo(const vesk::CBrushUnifiedTip& tip);
    void ReloadTipMaterialCombo();
    // Selects the entry of the file in a tip-image combo filled with its entries list; entry 0 when the
    // file is not there.
    static void SetActiveMaterialCombo(QComboBox* combo, const std::vector<QString>& entries,
                                       const QString& file);
    void SetActiveMaterialCombo(const std::wstring& file);
    void updateCaption();
    void enableDisable(const vesk::CBrushUnified& unified, int s, int t);
    void enableDisable(const vesk::CBrushUnified& unified, int s);
    void enableDisable();
    void SetActiveTipIndex(int i);
    void repaintTipList();
    void updateBrushPreview();
    void afterSliderReleased();
    void afterSliderReleasedForce();
    void connectSlider(QSliderHD* slider);
    // Moves the tip dragged from position source to position target of the list without it; the moved
    // tip becomes current. A move onto itself or from or to a position outside the list does nothing.
    void InsertTip(int target, int source);
    // Gives the current tip the image at index i of the dialog's material list (0: no image) and its
    // first layer; an index outside the list does nothing.
    void setTipMaterial(int i);
    // After the current tip's image changed: the stroke's tip images, the layer combo, the write-back.
    void afterSetTipMaterial();
    // After the tip list changed: the stroke's tip images, the editor with tip t current, the write-back.
    void afterTipEvent(int t);
    void afterTipEvent();
    // After the texture switch, target or file changed: the texture images are loaded between a silent
    // write-back and a refreshing one.
    void afterChangeTexture();

    // The stroke layer shown, -1 before the first load, and its current tip.
    int Index() const
    {
        return s;
    }
    int TipIndex() const
    {
        return tipIndex;
    }
    vesk::CBrushUnifiedStroke* Stroke() const;
    vesk::CBrushUnifiedTip* Tip() const;
    bool Pending() const
    {
        return pending;
    }

    // The getters of the write-back: the table's write of the control, or the loaded value while the
    // control shows what it was loaded with.
#define KV_BIND_GETTER(name, type) type Get##name() const;
    KV_STROKE_BINDINGS(KV_BIND_GETTER)
#undef KV_BIND_GETTER
    double Value(TBind id) const;
    std::wstring TextureFileName() const;
    // The interval caption: whole percent from 10 %, tenths below.
    static QString IntervalCaption(double interval);

    WidgetBES_Basic* basic = nullptr;
    WidgetBES_Stroke* strokePage = nullptr;
    WidgetBES_Tip* tip = nullptr;
    WidgetBES_Scatter* scatter = nullptr;
    WidgetBES_Texture* texturePage = nullptr;
    QTabWidget* tabs = nullptr;

public Q_SLOTS:
    void onCombo(int index);
    void onCheck(bool checked);
    void onSliderMove(int value);
    void onSliderKeyRelease(QKeyEvent* event);
    void onSliderMousePress(QMouseEvent* event);
    void onSliderReleased();
    void onComboTipList(int index);
    void onTipRotEdit(const QString& text);
    void onComboTipType(int index);
    void onComboTipMaterial(int index);
    void onComboTipMaterialLayer(int index);
    void onButtonTipGallery(bool checked = false);
    void onButtonPath(bool checked = false);
    void onButtonTipAdd(bool checked = false);
    void onButtonTipDuplicate(bool checked = false);
    void onButtonTipRemove(bool checked = false);
    void onButtonTipExpand(bool checked = false);
    void onTextureEnable(bool checked);
    void onComboTextureTarget(int index);
    void onComboTexture(int index);
    void onButtonTextureGallery(bool checked = false);
    void onButtonTextureReset(bool checked = false);
    void onButtonStrokeColorOfsReset(bool checked = false);
    void onButtonStrokeColorJitterReset(bool checked = false);
    void onButtonStrokeOfsReset(bool checked = false);
    void onButtonTextureBCReset(bool checked = false);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int Position(TBind id) const;
    void SetPosition(TBind id, int pos);
    void markPending();
    void apply();
    void repaintDialog();
    // The tip-list position the user works on, -1 when no tip is current.
    int CurrentTip() const;
    // The sliders to their values with their signals, then written at once.
    void resetSliders(std::initializer_list<std::pair<QSliderHD*, int>> sliders);

    int s = -1;
    int tipIndex = 0;
    int timerId = 0;
    bool pending = false;
    uint64_t lastChange = 0;
    QVBoxLayout* layout = nullptr;
    QScrollArea* areas[5] = {};
    // What the load showed and read, row by row.
    int loadedPos[kBindCount] = {};
    double loadedValue[kBindCount] = {};
    std::wstring loadedTextureFile;
    std::string loadedSvg;
};
