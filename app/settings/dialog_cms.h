// The colour management of the active document, edited live: every change goes to the document at once
// and the canvas redraws. The View menu's command keeps a copy of the state and puts it back on Cancel.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
namespace vesk {
class CDovidEngineCMS;
}

class DialogCMS : public QDialog
{
    Q_OBJECT

public:
    explicit DialogCMS(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The state's switches, profile names and abilities; the profile combo boxes keep their items.
    void SetControl(vesk::CDovidEngineCMS* cms);

    static int mw() { return 370; }
    static QString noProfileStr() { return QStringLiteral("-----"); }

    QCheckBox* checkEnabled = nullptr;
    QCheckBox* checkProof = nullptr;
    QLabel* labelRGB = nullptr;
    QComboBox* comboRGB = nullptr;
    QLabel* labelCMYK = nullptr;
    QComboBox* comboCMYK = nullptr;
    QLabel* labelDisp = nullptr;
    QCheckBox* checkMonitor = nullptr;
    QPushButton* buttonFolder = nullptr;
    QComboBox* comboIntent = nullptr;
    QCheckBox* checkBlackPoint = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onEnabled(bool on);
    void onProof(bool on);
    void onComboRGB(int index);
    void onComboCMYK(int index);
    void onCheckMonitor(bool on);
    void onComboIntent(int index);
    void onBlackPoint(bool on);
    void onICCFolder(bool);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Item 0 does nothing, 1 clears the profile, i >= 2 loads known profile i - 2 when its file is there.
    void onComboProfile(bool cmyk, int index);
};
