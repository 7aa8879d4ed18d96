#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <map>
#include <set>

#include "app/canvas/widget_canvas.h"
#include "app/shell/main_window.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"

namespace {

// The icon drawn at a size and device-pixel ratio, as a tool bar draws it.
QImage Render(const QString& file, int side, qreal ratio)
{
    QIcon icon(file);
    return icon.pixmap(QSize(side, side), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pixels that a painter sees: neither fully transparent nor the same everywhere.
int InkedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
    return n;
}

class MainWindowIcons : public vesk::test::UiTest
{
};

} // namespace

// Every icon the main window, its bars and docks ask for is one of our drawings, light and dark, and each
// drawing renders at 1x and 2x to a picture of its own: none missing, none empty, no two alike.
TEST_F(MainWindowIcons, EveryReferencedIconIsADrawingThatRendersAtBothDensities)
{
    MainWindow w;
    w.show();
    QApplication::processEvents();
    const QStringList asked = NIconManager()->requested();
    for (const char* tool : {"tool_brush", "tool_eraser", "tool_bucket", "tool_magicwand", "tool_lasso",
                             "tool_text", "tool_hand", "icon_undo", "icon_redo", "snap_para", "icon_file",
                             "icon_trash", "icon_zoomin", "select_add"})
        EXPECT_TRUE(asked.contains(QString::fromLatin1(tool))) << tool;
    for (const QString& name : asked) {
        EXPECT_TRUE(QFile::exists(":/icons/" + name + ".svg")) << "no drawing for " << name.toStdString();
        EXPECT_TRUE(QFile::exists(":/icons/" + name + "_dark.svg"))
            << "no dark drawing for " << name.toStdString();
    }

    std::map<QByteArray, QString> seen;
    int drawings = 0;
    QDirIterator it(":/icons", {"*.svg"}, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        ++drawings;
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = Render(file, 24, ratio);
            ASSERT_EQ(image.width(), int(24 * ratio)) << file.toStdString();
            const int inked = InkedPixels(image);
            EXPECT_GT(inked, int(12 * ratio * ratio)) << "empty: " << file.toStdString() << " at " << ratio;
            EXPECT_LT(inked, image.width() * image.height()) << "a solid block: " << file.toStdString();
            if (ratio != 1.0) continue;
            const QByteArray key = QCryptographicHash::hash(
                QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())),
                QCryptographicHash::Sha1);
            const auto [at, fresh] = seen.emplace(key, file);
            EXPECT_TRUE(fresh) << file.toStdString() << " looks like " << at->second.toStdString();
        }
    }
    EXPECT_GT(drawings, 2 * 90);

    // Every action the window and an open document hold, every menu entry as its menu shows it and every
    // tool-bar button: one that names an icon shows it at both densities (a name whose file is missing
    // gives an icon that draws nothing), and a tool-bar button always names one.
    WidgetCanvas* canvas = w.newCanvas(64, 64, 72, vesk::kLayer32Bpp);
    ASSERT_NE(canvas, nullptr);
    QApplication::processEvents();
    for (QMenu* menu : w.findChildren<QMenu*>())
        Q_EMIT menu->aboutToShow();
    QApplication::processEvents();
    std::set<QAction*> actions;
    for (QAction* a : w.findChildren<QAction*>())
        actions.insert(a);
    for (QMenu* menu : w.findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            actions.insert(a);
    std::set<QAction*> buttons;
    for (QToolBar* bar : w.findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) {
                actions.insert(a);
                buttons.insert(a);
            }
    int shown = 0;
    for (QAction* a : actions) {
        const std::string name = (a->objectName() + " \"" + a->text() + "\" " + a->toolTip()).toStdString();
        if (a->icon().isNull()) {
            EXPECT_FALSE(buttons.count(a)) << "a tool-bar button without an icon: " << name;
            continue;
        }
        ++shown;
        for (const qreal ratio : {1.0, 2.0})
            EXPECT_GT(InkedPixels(a->icon().pixmap(QSize(24, 24), ratio).toImage()), int(10 * ratio * ratio))
                << "an icon that draws nothing at " << ratio << "x: " << name;
    }
    EXPECT_GT(shown, 60);
}

TEST_F(MainWindowIcons, ADarkInterfaceGetsTheLightInkDrawings)
{
    const bool was = vesk::CDovid::DarkMode();
    vesk::CDovid::SetDarkMode(true);
    EXPECT_EQ(NIconManager()->iconFile(":/images/tool_brush_x2"),
              QStringLiteral(":/icons/tool_brush_dark.svg"));
    vesk::CDovid::SetDarkMode(false);
    EXPECT_EQ(NIconManager()->iconFile("tool_brush.png"), QStringLiteral(":/icons/tool_brush.svg"));
    EXPECT_EQ(NIconManager()->iconFile(":/images/move2_left.png_x2"),
              QStringLiteral(":/icons/move2_left.svg"));
    vesk::CDovid::SetDarkMode(was);
    // The dark variant is drawn in a light ink: brighter on average than the light one.
    auto lightness = [](const QString& file) {
        const QImage image = Render(file, 24, 2.0);
        double sum = 0;
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 200) {
                    sum += qGray(image.pixel(x, y));
                    ++n;
                }
        return n ? sum / n : 0.0;
    };
    EXPECT_GT(lightness(":/icons/tool_hand_dark.svg"), lightness(":/icons/tool_hand.svg") + 100);
}
