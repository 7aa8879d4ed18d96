#include "app/shell/window_state.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QStringList>

#include "engine/base/program_version.h"

namespace {

const QString kMainGeometry = QStringLiteral("main/geometry2");
const QString kMainState = QStringLiteral("main/windowState2");
const QString kVersion = QStringLiteral("main/version");
const QString kGeometry = QStringLiteral("geometry2");
const QString kState = QStringLiteral("windowState2");
const QString kMainGroup = QStringLiteral("main");
constexpr int kStateVersion = 0;

WindowStateManager::TScreenSource gScreenSource = nullptr;

bool PrimaryScreen(QSize& available, double& dpi)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    available = screen->availableSize();
    dpi = screen->logicalDotsPerInch();
    return true;
}

} // namespace

WindowStateManager::WindowStateManager(QSettings* settings, QMainWindow* window,
                                       const QString& initialStatePath)
    : QObject(window), m_settings(settings), m_window(window), m_initialStatePath(initialStatePath)
{
    QSettings initial(m_initialStatePath, QSettings::IniFormat);
    const QString version = QString::fromLatin1(vesk::kProgramVersion);
    if (initial.value(kVersion).toString() != version) {
        // A new version forgets every recorded layout: docks and tool bars may have changed.
        initial.clear();
        initial.setValue(kVersion, version);
        return;
    }
    const QString key = screenKey();
    if (key.isEmpty()) return;
    initial.beginGroup(key);
    const bool has = initial.contains(kGeometry) && initial.contains(kState);
    initial.endGroup();
    setHasInitialState(has);
}

QString WindowStateManager::screenKey(QSize available, double dpi)
{
    return QStringLiteral("%1x%2_%3")
        .arg(available.width())
        .arg(available.height())
        .arg(QString::number(dpi, 'g'));
}

QString WindowStateManager::screenKey()
{
    QSize available;
    double dpi = 0;
    const bool found = gScreenSource ? gScreenSource(available, dpi) : PrimaryScreen(available, dpi);
    return found ? screenKey(available, dpi) : QString();
}

void WindowStateManager::setScreenSource(TScreenSource source)
{
    gScreenSource = source;
}

void WindowStateManager::setHasInitialState(bool on)
{
    if (m_hasInitialState == on) return;
    m_hasInitialState = on;
    Q_EMIT hasInitialStateChanged(on);
}

void WindowStateManager::save()
{
    if (!m_settings || !m_window) return;
    m_settings->setValue(kMainGeometry, m_window->saveGeometry());
    m_settings->setValue(kMainState, m_window->saveState(kStateVersion));
}

void WindowStateManager::loadState()
{
    if (!m_settings || !m_window) return;
    if (!m_settings->contains(kMainGeometry) || !m_settings->contains(kMainState)) return;
    m_window->restoreGeometry(m_settings->value(kMainGeometry).toByteArray());
    m_window->restoreState(m_settings->value(kMainState).toByteArray(), kStateVersion);
}

void WindowStateManager::restore()
{
    loadState();
    Q_EMIT restoreFinished();
}

void WindowStateManager::saveInitialState()
{
    if (!m_window) return;
    const QString key = screenKey();
    if (key.isEmpty()) return;
    QSettings initial(m_initialStatePath, QSettings::IniFormat);
    initial.beginGroup(key);
    initial.setValue(kGeometry, m_window->saveGeometry());
    initial.setValue(kState, m_window->saveState(kStateVersion));
    initial.endGroup();
    initial.sync();
    setHasInitialState(true);
}

void WindowStateManager::restoreInitialState()
{
    if (!m_hasInitialState || !m_window) return;
    const QString key = screenKey();
    if (key.isEmpty()) return;
    QSettings initial(m_initialStatePath, QSettings::IniFormat);
    QStringList groups = initial.childGroups();
    groups.removeAll(kMainGroup);
    if (groups.isEmpty()) return;
    // A layout recorded on another screen configuration is better than none.
    initial.beginGroup(groups.contains(key) ? key : groups.first());
    const QByteArray geometry = initial.value(kGeometry).toByteArray();
    const QByteArray state = initial.value(kState).toByteArray();
    initial.endGroup();
    if (geometry.isEmpty() || state.isEmpty()) return;
    m_window->restoreGeometry(geometry);
    m_window->restoreState(state, kStateVersion);
}
