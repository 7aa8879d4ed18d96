// The template tab of the new-canvas dialog (the pictures of the user's template folder, one of which the
// dialog opens as a new untitled document) and the colour-profile chooser under the tabs, which gives each
// new document one RGB and one CMYK profile among the profiles the program found.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace vesk {
class CDovidEngineCMS;
}

class WidgetNewFile : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetNewFile(QWidget* parent);

    static QString Str(int id);
    // The user data folder's template folder, ending in "/".
    static QString TemplateFolder();
    void updateComboFiles();

    QComboBox* fileCombo = nullptr;
    QPushButton* folderButton = nullptr;

public Q_SLOTS:
    void onButtonFolder(bool checked);
};

class WidgetSelectColorProfile : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetSelectColorProfile(QWidget* parent);

    static QString Str(int id);
    static QString abbreviateName(const QString& name);
    static QString noProfileStr();
    // The bytes of a profile file when they are an ICC profile (of the given colour mode, or of any mode
    // for a negative one); empty otherwise. Files past the largest profile size are not read.
    static QByteArray ReadProfile(const QString& path, int mode, QString* name = nullptr);

    void initProfileControl();
    void updateProfileLabel();
    void ApplyProfile(vesk::CDovidEngineCMS* cms) const;
    bool isChooseable() const;
    void setRGBCurrentIndex(const QString& name);
    void setCMYKCurrentIndex(const QString& name);

    QString pathRGB;
    QString pathCMYK;
    QLabel* nameRGB = nullptr;
    QLabel* nameCMYK = nullptr;
    QComboBox* comboRGB = nullptr;
    QComboBox* comboCMYK = nullptr;

public Q_SLOTS:
    void onComboProfileRGB(int index);
    void onComboProfileCMYK(int index);

Q_SIGNALS:
    void selectionChangedRGB();
    void selectionChangedCMYK();
};
