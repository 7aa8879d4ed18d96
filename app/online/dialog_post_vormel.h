// Publishing the active canvas on the product's sharing service: the settings dialog (duration,
// transparency) and the dialog whose web view posts the PNG and shows the server's answer page.
#pragma once

#include <QByteArray>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QWebEngineView;

class DialogPostVormelParam : public QDialog
{
    Q_OBJECT
public:
    explicit DialogPostVormelParam(QWidget* parent);

    // Seconds of the chosen duration (180 for an index outside the table).
    int getSec() const;
    bool transBG() const;
    QSize sizeHint() const override;

    QComboBox* comboDuration = nullptr;
    QCheckBox* checkTrans = nullptr;
};

class DialogPostVormel : public QDialog
{
    Q_OBJECT
public:
    explicit DialogPostVormel(QWidget* parent);
    ~DialogPostVormel() override;

    // Whether there is an active canvas to post.
    static bool checkMem();
    // The form body of a post of these PNG bytes (the Base64 goes unencoded: the server reads the raw body).
    static QByteArray PostBody(const QByteArray& png, int seconds);
    // Renders and posts; false without an active canvas or when the picture could not be made.
    bool doPost(int seconds);
    QSize sizeHint() const override;

    int sec = 180;
    bool trans = false;
    QWebEngineView* view = nullptr;

public Q_SLOTS:
    void onPostDone(bool ok);
    void onLink(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool posted = false;
};

// The canvas widget's share command: the settings, then the posting dialog when there is a canvas.
void NShareVormelGet();
