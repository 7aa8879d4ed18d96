// The application object: a QApplication that turns the system's open-file requests and pen proximity
// into calls on the main window, and the start-up's high-DPI rounding policy read from its one-byte file.
#pragma once

#include <QApplication>
#include <QString>

#include <optional>

class MainWindow;

class TabletApplication : public QApplication
{
    Q_OBJECT
public:
    TabletApplication(int& argc, char** argv);

    // Stored by main once the window is titled, before it is shown; until then requests are parked.
    void setMainWindow(MainWindow* window) { m_mainWindow = window; }
    MainWindow* mainWindow() const { return m_mainWindow; }

    // Open-file requests and pen proximity enter/leave: handled, true. Everything else: the base's answer.
    bool event(QEvent* e) override;

private:
    MainWindow* m_mainWindow = nullptr;
};

// The rounding policy stored in the file: none when the file is missing, cannot be opened or is empty.
// A byte of 0 or above 5 reads as 5 (pass-through).
std::optional<Qt::HighDpiScaleFactorRoundingPolicy> NReadRoundingPolicy(const QString& path);

// Sets the policy of the file, if it holds one, for the application object still to be made.
void NApplyRoundingPolicy(const QString& path);
