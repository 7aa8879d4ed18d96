/*
 * Turns icon names into resource files and those into icons, actions and the gear image. The
 * lookups go through iconFile of the one shared manager, which strips the name to its base, tries
 * the SVG drawings and falls back to a bitmap. The density suffix therefore matters just for the
 * bitmap, as the drawings are found without it.
 */
#include "app/widgets/ui_icons.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

#include "app/glue/qt_image.h"
#include "engine/base/dovid.h"
#include "vesk/image/image32.h"

namespace {

const QString kHighDensitySuffix = QStringLiteral("_x2");
const QString kIconExtension = QStringLiteral(".png");

} // namespace

UIIconManager::UIIconManager() : selector(this) {}

QString UIIconManager::baseName(const QString& name)
{
    QString base = name;
    const int slash = base.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) base = base.mid(slash + 1);
    // Callers put the density suffix after a name with or without its extension ("x.png_x2", "x_x2.png").
    for (bool changed = true; changed;) {
        // Repeats until a pass cuts nothing, since one pass tries the extension before the suffix:
        // "x.png_x2" becomes "x.png" in the first pass and "x" in the second.
        changed = false;
        for (const QString& tail : {kIconExtension, kHighDensitySuffix})
            if (base.endsWith(tail)) {
                base.chop(tail.size());
                changed = true;
            }
    }
    return base;
}

QString UIIconManager::iconFile(const QString& name)
{
    const QString base = baseName(name);
    // insert reports true just for a new name, which keeps the list in order of first request
    // without repeats.
    if (asked.insert(base).second) askedOrder << base;
    const QString drawing = QStringLiteral(":/icons/") + base;
    const QString themed =
        drawing + (vesk::CDovid::DarkMode() ? QStringLiteral("_dark.svg") : QStringLiteral(".svg"));
    if (QFile::exists(themed)) return themed;
    // Reached with effect in a dark interface that has no dark drawing: the light one is used
    // before any bitmap.
    if (QFile::exists(drawing + QStringLiteral(".svg"))) return drawing + QStringLiteral(".svg");
    // The bitmap is looked up by the full name, folder and density suffix included:
    // ":/images/tool_brush_x2" gives ":/images/tool_brush_x2.png".
    return selector.select(name.endsWith(kIconExtension) ? name : name + kIconExtension);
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
    // Without an application object the ratio counts as 1. A magnification of 1.5 on a ratio of
    // 1.5 gives 2.25 and wants the large icons; on a ratio of 1 it does not.
    const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return vesk::CDovid::UIMag() * ratio >= 2.0;
}

QIcon UIIcon(const QString& name)
{
    const QString base = NUseHighDensityIcons() ? name + kHighDensitySuffix : name;
    return QIcon(NIconManager()->iconFile(base));
}

bool NGearImage(vesk::CImage32& out, double scale)
{
    QSvgRenderer drawing(NIconManager()->iconFile(QStringLiteral("gear_12")));
    // Also catches the case where iconFile fell back to a bitmap path, which the SVG renderer
    // cannot load.
    if (!drawing.isValid()) return false;
    // A scale of 1.5 gives 18 pixels; the lower bound of 1 keeps a tiny scale from making an empty
    // image.
    const int side = std::max(1, int(std::lround(12 * scale)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is converted.
        QPainter painter(&image);
        drawing.render(&painter);
    }
    // The engine keeps straight alpha.
    return vesk::GetQtImage(image.convertToFormat(QImage::Format_ARGB32), out);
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
    // Qt hides a visible window when its flags change, so call this before show() or show the
    // dialog again.
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
}

void SetButtonMargin(QPushButton* button)
{
    if (!button) return;
    // Replaces any style sheet set on the button before.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 10px; }"));
}
