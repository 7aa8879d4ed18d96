#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QUrl>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/vormel_canvas.h"
#include "app/online/vormel_net.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowShareMenu : public vesk::test::UiTest
{
protected:
    MainWindowShareMenu()
    {
        w.resize(900, 700);
        w.show();
        // Nothing of this test may reach a real host: the token request of the sketch button goes to a
        // closed loopback port.
        net = VormelNet::gNet;
        VormelNet::gNet.primaryHost = QStringLiteral("127.0.0.1:1");
        VormelNet::gNet.sketchHost = QStringLiteral("127.0.0.1:2");
        opener = VormelNet::gOpenUrl;
        VormelNet::gOpenUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
    }
    ~MainWindowShareMenu() override
    {
        VormelNet::gOpenUrl = opener;
        VormelNet::gNet = net;
    }

    // The menu an overlay button opens: its entries' texts and enabled states; the entry whose text is
    // pick is triggered (none: the menu is closed).
    std::vector<std::pair<QString, bool>> Press(int which, const QString& pick = QString())
    {
        std::vector<std::pair<QString, bool>> seen;
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) {
                    seen.emplace_back(a->text(), a->isEnabled());
                    if (a->text() == pick) chosen = a;
                }
            menu->close();
            if (chosen) chosen->trigger();
        });
        NCanvasShareButton(which);
        QApplication::processEvents();
        return seen;
    }

    MainWindow w;
    TNetworkSettings net;
    std::function<bool(const QUrl&)> opener;
    std::vector<QUrl> opened;
};

// The share button's menu: Clear Layer only over a layer with pixels, the time-lapse entries by the
// recording state; its web entry opens the sharing site. The sketch button's menu opens the sketch site.
TEST_F(MainWindowShareMenu, OverlayButtonsOpenTheirMenus)
{
    WidgetCanvas* c = w.newCanvas(64, 48, 350, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    const std::vector<QAction*>& a = c->ShareActions();
    ASSERT_EQ(a.size(), 8u);
    auto menu = Press(0);
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].first, a[0]->text());
    EXPECT_FALSE(menu[0].second) << "an empty layer has nothing to clear";
    EXPECT_TRUE(menu[4].second);
    EXPECT_FALSE(menu[5].second) << "not recording";

    c->Canvas()->Engine()->ActiveLayer()->Img32().Fill(TBpp32::FromWord(0xFF000000));
    menu = Press(0, a[2]->text());
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_TRUE(menu[0].second);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://127.0.0.1:1/"));

    menu = Press(1, a[7]->text());
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_TRUE(menu[0].second);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].toString(), QStringLiteral("https://127.0.0.1:2/"));

    // The site entries show their drawings; the others have none.
    for (size_t i : {1u, 2u, 6u, 7u}) {
        const QImage shown = a[i]->icon().pixmap(QSize(16, 16), 2.0).toImage();
        ASSERT_FALSE(shown.isNull()) << a[i]->text().toStdString();
        int inked = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                inked += qAlpha(shown.pixel(x, y)) > 0;
        EXPECT_GT(inked, 100) << a[i]->text().toStdString();
    }
}

} // namespace
