// What the web-view dialogs share: opening an address in the system browser, and sending a page's
// new-window requests (and, where asked, its link clicks) there instead of into the view.
#pragma once

class QUrl;
class QWebEnginePage;

// Hands the address to the system browser with the wait cursor shown; true when it was taken.
bool NOpenInBrowser(const QUrl& url);

// New-window requests of the page always go to the browser; link clicks too when linkClicks is set
// (every other navigation stays in the view).
void NConnectPageLinks(QWebEnginePage* page, bool linkClicks);
