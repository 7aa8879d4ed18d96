// The brush editor's pages for brushes of the older kinds and the compatibility page of unified brushes.
// Pages are passive: they build and show their controls; the editor connects them and reads them back.
#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QVBoxLayout;
class WidgetTrackbarSimple2;

namespace vesk {
class CBrushInfo;
}

// One row per used option slot: its name and a slider, or a check box for a slot of minimum 0 and
// maximum 1.
class WidgetBrushEditOption : public QWidget
{
    Q_OBJECT

public:
    enum { Rows = 10 };

    explicit WidgetBrushEditOption(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void initOptionBs();
    void init(vesk::CBrushInfo& brush);
    static QString Str(int id);

    QVBoxLayout* layout = nullptr;
    QHBoxLayout* row[Rows] = {};
    QLabel* name[Rows] = {};
    QSlider* slider[Rows] = {};
    QCheckBox* check[Rows] = {};
    QLabel* value[Rows] = {};
    QLabel* note = nullptr;
};

// Tri-linear tip sampling and the old way of applying textures of a unified brush.
class WidgetBrushEditOptionComp : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditOptionComp(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void init(vesk::CBrushInfo& brush);
    static QString Str(int id);

    QCheckBox* checkTriLinear = nullptr;
    QCheckBox* checkOldTexture = nullptr;

public Q_SLOTS:
    void onCheck(bool checked);
};

// The texture of the first stroke layer: file, operation, strength and a random offset per stroke.
class WidgetBrushEditTexture : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditTexture(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void updateControl();
    static QString Str(int id);

    WidgetTrackbarSimple2* effectBar = nullptr;
    QComboBox* textureCombo = nullptr;
    QComboBox* opCombo = nullptr;
    QLabel* effectLabel = nullptr;
    QCheckBox* checkRandom = nullptr;

public Q_SLOTS:
    void onComboTexture(int index);
    void onComboOp(int index);
    void onCheckRandom(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
};
