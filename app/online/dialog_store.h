// The brush, filter and canvas-template stores: modal dialogs showing a store page of the product server in a
// web view, with one object on the page's web channel ("dialogStore") through which the page asks for a
// download. The object acts only while the view shows a page of the product server, so that no other site
// reached in the view can start downloads.
#pragma once

#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWebEngineView;
class DialogBrushStore;
class DialogKFLStore;
class DialogNewTemplate;

class WebClass : public QObject
{
    Q_OBJECT
public:
    WebClass(DialogBrushStore* dialog, QWebEngineView* view);

public Q_SLOTS:
    void brush_dl(int id);

private:
    DialogBrushStore* dialog;
    QWebEngineView* view;
};

class WebClassKFL : public QObject
{
    Q_OBJECT
public:
    WebClassKFL(DialogKFLStore* dialog, QWebEngineView* view);

public Q_SLOTS:
    void filter_dl(int id);

private:
    DialogKFLStore* dialog;
    QWebEngineView* view;
};

class WebClass2 : public QObject
{
    Q_OBJECT
public:
    WebClass2(DialogNewTemplate* dialog, QWebEngineView* view);

public Q_SLOTS:
    void template_dl(int id);

private:
    DialogNewTemplate* dialog;
    QWebEngineView* view;
};

class WidgetBrushStoreSearch : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetBrushStoreSearch(QWidget* parent);
    void updateControl();
    QSize sizeHint() const override;

    QLineEdit* edit = nullptr;
    QPushButton* buttonSearch = nullptr;
    QPushButton* buttonClear = nullptr;

public Q_SLOTS:
    void onButtonSearch(bool);
    void onButtonClear(bool);
    void onEdit(const QString&);
};

class DialogBrushStore : public QDialog
{
    Q_OBJECT
public:
    explicit DialogBrushStore(QWidget* parent);
    ~DialogBrushStore() override;

    static QString Str(int n);
    static void AppendParams(QStringList& list);
    // The store page's address for the search text (no "search=" pair while it is empty).
    static QString StoreUrl(const QString& search);
    void loadStore();
    void brush_dl(int id);
    QSize sizeHint() const override;

    WidgetBrushStoreSearch* search = nullptr;
    QWebEngineView* view = nullptr;
    WebClass* web = nullptr;

public Q_SLOTS:
    void onBroswer(const QUrl& url);
};

class DialogKFLStore : public QDialog
{
    Q_OBJECT
public:
    explicit DialogKFLStore(QWidget* parent);
    ~DialogKFLStore() override;

    static QString Str(int n);
    static QString StoreUrl();
    void filter_dl(int id);
    QSize sizeHint() const override;

    QWebEngineView* view = nullptr;
    WebClassKFL* web = nullptr;

public Q_SLOTS:
    void onBroswer(const QUrl& url);
};

// The template page: a chosen template is downloaded by the main window and opens as a new document behind
// the dialog, which stays open. Links on the page open in the system browser.
class DialogNewTemplate : public QDialog
{
    Q_OBJECT
public:
    explicit DialogNewTemplate(QWidget* parent);
    ~DialogNewTemplate() override;

    static QString Str(int n);
    static QString StoreUrl();
    QSize sizeHint() const override;

    QWebEngineView* view = nullptr;
    WebClass2* web = nullptr;

public Q_SLOTS:
    void template_dl(int id);
    void onLink(const QUrl& url);
};

// The latest brush store made, until it goes; only its own search row reads it.
extern DialogBrushStore* g_dialogBrushStore;
