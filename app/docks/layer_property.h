// The strip at the top of the layer dock: the active layer's opacity (a track bar and a percentage label
// with a quick menu), its blend mode and six check boxes. It keeps no copy of the layer: updatePanel reads
// the active canvas again, and every change goes through an undoable layer command. The do... operations
// are also the Layer menu's. UI thread only.
#pragma once

#include <QWidget>

class ClickableLabel;
class QAction;
class QCheckBox;
class QComboBox;
class WidgetTrackbarSimple;

class WidgetLayerPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetLayerPanel(QWidget* parent);
    ~WidgetLayerPanel() override;

    static QString Str(int n);
    static void addLayerBlend(QComboBox* combo);
    void updateModeCombo(bool noThrough);
    void updatePanel();
    void setLayerAlpha(int alpha, bool preview);
    bool alphaSliderChanging() const;
    // Whether an add command asked to place by the panel puts the new layer below the active one: exactly
    // one of the Add Below box and a held Shift (or Command) key.
    bool addBelow() const;

    void doVisible(bool visible);
    void doProtect(bool);
    void doClip(bool);
    void doLock(bool);
    void doReference(bool);
    void doDraft(bool);

    // The track bar's callbacks.
    void alphaPress();
    void alphaMove();
    void alphaRelease();
    void alphaWheel(int delta);

    QComboBox* modeCombo = nullptr;
    WidgetTrackbarSimple* alphaBar = nullptr;
    ClickableLabel* alphaLabel = nullptr;
    QAction* actAlpha[10] = {};
    QAction* actAlphaCustom = nullptr;
    QAction* actAlphaDialog = nullptr;
    QCheckBox* checkClip = nullptr;
    QCheckBox* checkProtect = nullptr;
    QCheckBox* checkLock = nullptr;
    QCheckBox* checkShowActive = nullptr;
    QCheckBox* checkReference = nullptr;
    QCheckBox* checkAddBelow = nullptr;

public Q_SLOTS:
    void modeChange(int index);
    void onProtect();
    void onClip();
    void onLock();
    void onShowActive();
    void onReference();
    void onLabelAlpha();
    void onActAlpha(int i);
    void onActAlphaCustom();
    void onActAlphaDialog();
};

// The one panel (null before it is made), through which the track bar's callbacks reach it.
extern WidgetLayerPanel* gLayerPanel;
// The active layer's opacity when a track-bar drag started.
extern int gLayerAlpha;

void gLayerAlphaPress();
void gLayerAlphaMove();
void gLayerAlphaRelease();
void gLayerAlphaWheel(int delta);
void gLayerAlphaWheelUp();
void gLayerAlphaWheelDown();
