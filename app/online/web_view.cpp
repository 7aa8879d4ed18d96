#include "app/online/web_view.h"

#include <QUrl>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>

#include "app/glue/qt_image.h"
#include "app/online/vormel_net.h"
#include "vesk/core/wait_cursor.h"

bool NOpenInBrowser(const QUrl& url)
{
    const int cursor = vesk::BeginWaitCursor();
    const bool ok = VormelNet::gOpenUrl && VormelNet::gOpenUrl(url);
    vesk::EndWaitCursor(cursor);
    return ok;
}

void NConnectPageLinks(QWebEnginePage* page, bool linkClicks)
{
    QObject::connect(page, &QWebEnginePage::newWindowRequested, page,
                     [](QWebEngineNewWindowRequest& request) { NOpenInBrowser(request.requestedUrl()); });
    if (!linkClicks) return;
    QObject::connect(page, &QWebEnginePage::navigationRequested, page,
                     [](QWebEngineNavigationRequest& request) {
                         if (request.navigationType() != QWebEngineNavigationRequest::LinkClickedNavigation)
                             return;
                         request.reject();
                         NOpenInBrowser(request.url());
                     });
}
