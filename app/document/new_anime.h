// The animation tab of the new-canvas dialog: the canvas size with a unit per side, the resolution, the
// background, the number of frames, a folder per frame and the frame rate. The size is held in whole
// pixels at every moment, with the unit rules of the standard tab.
#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class WidgetNewAnime : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxFrames = 180;

    explicit WidgetNewAnime(QWidget* parent);

    static QString Str(int id);

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    int getWidthUnit() const;
    int getHeightUnit() const;
    int getDpi() const;
    int getFrameNum() const;
    int getFps() const;
    bool getCreateFolder() const;
    int getBgIndex() const;

    void setBgIndex(int index);
    void setWidth(int px);
    void setHeight(int px);
    void setWidthUnit(int unit);
    void setHeightUnit(int unit);
    void setDpi(int dpi);
    void setFrame(int frames);
    void setFps(int fps);

    QLineEdit* widthEdit = nullptr;
    QLineEdit* heightEdit = nullptr;
    QComboBox* widthUnitCombo = nullptr;
    QComboBox* heightUnitCombo = nullptr;
    QPushButton* exchangeButton = nullptr;
    QComboBox* dpiCombo = nullptr;
    QComboBox* bgCombo = nullptr;
    QComboBox* frameCombo = nullptr;
    QCheckBox* folderCheck = nullptr;
    QComboBox* fpsCombo = nullptr;

public Q_SLOTS:
    void onWidthKeyUp();
    void onHeightKeyUp();
    void onUnitXChanged(int unit);
    void onUnitYChanged(int unit);
    void onDpiChanged(const QString& text);
    void onDpiChanged2(int index);
    void onExchange();

private:
    int mWidth = 1600;
    int mHeight = 1200;
    int mWidthUnit = 0;
    int mHeightUnit = 0;
};
