#include "app/widgets/ui_icons.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>

#include "engine/base/dovid.h"

namespace {

const QString kHighDensitySuffix = QStringLiteral("_x2");
const QString kIconExtension = QStringLiteral(".png");

} // namespace

UIIconManager::UIIconManager() : selector(this) {}

QString UIIconManager::iconFile(const QString& name)
{
    return selector.select(name + kIconExtension);
}

void UIIconManager::setIcon(QAction* action, const QString& name)
{
    if (!action) return;
    action->setIcon(QIcon(iconFile(name)));
}

UIIconManager* NIconManager()
{
    // Lives for the whole process; it has no parent and is never deleted, so no Qt object outlives it.
    static UIIconManager* manager = new UIIconManager;
    return manager;
}

bool NUseHighDensityIcons()
{
    const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return vesk::CDovid::UIMag() * ratio >= 2.0;
}

QIcon UIIcon(const QString& name)
{
    const QString base = NUseHighDensityIcons() ? name + kHighDensitySuffix : name;
    return QIcon(NIconManager()->iconFile(base));
}

QAction* CreateAction(const QString& icon, const QString& text, QObject* parent, bool highDensity)
{
    auto* action = new QAction(text, parent);
    const QString name = highDensity && NUseHighDensityIcons() ? icon + kHighDensitySuffix : icon;
    NIconManager()->setIcon(action, name);
    return action;
}

void SetModelessDialogStayOnTop(QDialog* dialog)
{
    if (!dialog) return;
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
}

void SetButtonMargin(QPushButton* button)
{
    if (!button) return;
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 10px; }"));
}
