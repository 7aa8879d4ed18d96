// The modal dialog that creates new documents: a standard canvas, a comic page, an animation, or a copy
// of a template picture, one tab each, with the colour profiles for the new document below the tabs. One
// call runs it: the tabs come from the settings of the last accepted run, and on OK the document of the
// tab shown is made and only that tab's settings are written back.
#pragma once

#include <QDialog>
#include <QString>

class QSettings;
class QTabWidget;
class WidgetCanvas;
class WidgetNewAnime;
class WidgetNewComic;
class WidgetNewFile;
class WidgetNewStandard;
class WidgetSelectColorProfile;

class DialogNew : public QDialog
{
    Q_OBJECT
public:
    enum TTab : int { TabStandard = 0, TabComic = 1, TabAnime = 2, TabTemplate = 3 };
    static constexpr int kMaxSize = 20000;

    explicit DialogNew(QWidget* parent);

    static QString Str(int id);
    QSize sizeHint() const override;

    // The new canvas (owned by the caller), or null after Cancel and for the template tab. An empty
    // history path leaves the size history alone.
    static WidgetCanvas* Execute(QWidget* parent, QSettings* settings, const QString& historyPath);

    // The first-layer kind of a standard canvas: grey or colour, 8 or 16 bits a channel.
    static int LayerKind(int initialLayer, int channel);

    QString getProfilePathRGB() const;
    QString getProfilePathCMYK() const;

    int tabToShow = 0;
    QTabWidget* tabs = nullptr;
    WidgetNewStandard* standard = nullptr;
    WidgetNewComic* comic = nullptr;
    WidgetNewAnime* anime = nullptr;
    WidgetNewFile* templates = nullptr;
    WidgetSelectColorProfile* profiles = nullptr;

    static int gPosX;
    static int gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restore(QSettings* s, const QString& historyPath);
    WidgetCanvas* createStandard(QWidget* parent, QSettings* s, const QString& historyPath);
    WidgetCanvas* createComic(QWidget* parent, QSettings* s);
    WidgetCanvas* createAnime(QWidget* parent, QSettings* s);
    void openTemplate(QSettings* s);
};
