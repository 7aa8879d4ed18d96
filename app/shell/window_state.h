// The main window's geometry and dock layout across runs, and a second, initial layout per screen
// configuration that Window > Initialize returns to. The current layout lives in the main settings under
// "main/"; the initial layouts live in their own INI file, one group per screen key ("1440x875_72": the
// primary screen's available width and height and its logical dpi), and that file is emptied whenever the
// program's version changes. Missing or damaged entries restore nothing and report nothing.
//
// Threads: the UI thread.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class QMainWindow;
class QSettings;

class WindowStateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        bool hasInitialState READ hasInitialState WRITE setHasInitialState NOTIFY hasInitialStateChanged)

public:
    // The primary screen's available size and logical dpi; false without a primary screen.
    using TScreenSource = bool (*)(QSize& available, double& dpi);

    // Neither the settings nor the window is owned; the manager is parented to the window.
    WindowStateManager(QSettings* settings, QMainWindow* window, const QString& initialStatePath);

    bool hasInitialState() const { return m_hasInitialState; }

    // "<width>x<height>_<dpi>", the dpi in the shortest general format; empty without a screen.
    static QString screenKey();
    static QString screenKey(QSize available, double dpi);
    // Where the screen is read from (null: Qt's primary screen); tests give a fixed one.
    static void setScreenSource(TScreenSource source);

public Q_SLOTS:
    void save();
    void restore();
    void saveInitialState();
    void restoreInitialState();
    void loadState();
    void setHasInitialState(bool on);

Q_SIGNALS:
    void restoreFinished();
    void hasInitialStateChanged(bool on);

private:
    QSettings* m_settings;
    QMainWindow* m_window;
    QString m_initialStatePath;
    bool m_hasInitialState = false;
};
