// The viewing area of the reference window: up to eight pictures or QVP documents shown one at a time on
// the reference model's private canvas, panned, zoomed, turned and mirrored there, with markers along the
// top edge to switch between them and an eyedropper into the current colour. The list survives restarts
// in "ReferenceNew.ini" of the reference folder; added pictures are copied there as PNG files of at most
// 2048 pixels a side, so that the list does not depend on the files the user picked.
//
// Threads: the UI thread.
#pragma once

#include <QCursor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

#include "vesk/core/tick.h"

class QMimeData;
class QUrl;
class WidgetReferencePanel;

namespace vesk {
class CDovidReferenceView;
class CImage32;
class CImageView;
} // namespace vesk

class WidgetReferenceMain : public QWidget
{
    Q_OBJECT
public:
    // The most entries the add commands, a drop and the list file allow.
    static constexpr int kMaxEntries = 8;
    // The longest side of a shown or copied picture.
    static constexpr int kShrinkLimit = 2048;

    explicit WidgetReferenceMain(QWidget* parent = nullptr);
    ~WidgetReferenceMain() override;

    // The tool bar whose buttons follow the list; not owned, may be null.
    void setPanel(WidgetReferencePanel* panel) { m_panel = panel; }

    // Shows a picture: stores the current view first when storeView is set, appends an entry when add is
    // set (otherwise shows entry index), copies it into the reference folder when copy is set.
    void importImage(QString path, bool add, bool copy, bool storeView, int index);
    // A new entry for the file, fitted.
    void importImageAndInit(const QString& path);
    // The dropped data's local files are added in order while the list has room.
    void dropUrls(const QMimeData* data);
    // Other addresses than local files are not taken.
    void importUrl(const QUrl&) {}

    // The tool-bar commands.
    void onAddFile();
    void onAddClipboard();
    void onAddNetwork();
    void onRemove();
    void onZoomIn();
    void onZoomOut();
    void onZoomInit();
    void onLeft();
    void onNorot();
    void onRight();
    void onFlip();

    // Whether a tool-bar button of the kind may be used: 0 add, 1 to 6 and 8, 9 the list commands, 7 reset
    // rotation.
    bool buttonEnabled(int kind) const;

    void loadSettings();
    void saveSettings();
    void storeViewInfo();
    void restoreViewInfo();
    void updateView();
    void updateCursor();
    // Shrinks a picture larger than limit on either side into limit x limit, keeping its aspect; true when
    // it was shrunk.
    static bool shrinkImage(vesk::CImage32& picture, int limit = kShrinkLimit);

    // The reference folder ("ref/" of the user data folder), the list file in it, and a new copy's path
    // there, created empty so that no other copy takes the same name.
    static QString referenceFolder();
    QString settingsPathNew() const;
    QString importRefPath() const;
    // Whether the file lies directly in the reference folder (after resolving links and ".."), so that
    // removing its entry may delete it.
    static bool isReferenceCopy(const QString& path);

    // Marker i in device pixels.
    QRect thumbRect(int i) const;

    vesk::CDovidReferenceView& model() const { return *m_model; }
    const vesk::CImageView& screenImage() const { return *m_screen; }
    const QCursor& spoitCursor() const { return m_spoitCursor; }
    // The millisecond tick the load time and the resize refit read (the shared tick by default).
    static void setTickSource(vesk::TTickSource source);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static uint64_t Tick();
    // The reference document shown as a picture of the size filled with one colour.
    void showPlaceholder();
    // canceled is set when the user stopped a document's read with the progress's Cancel.
    bool openPicture(QString& path, bool copy, bool& copied, bool& canceled);
    bool openPictureOrThrow(QString& path, bool copy, bool& copied, bool& canceled);
    bool openDocument(QString& path, bool copy, bool& copied, bool& canceled);
    void warn(const QString& text);
    void updateMirror();
    void refreshPanel();
    void devicePoint(const QPointF& p, int& x, int& y) const;
    int markerAt(int x, int y) const;
    void pickColour(int x, int y);

    std::unique_ptr<vesk::CDovidReferenceView> m_model;
    std::unique_ptr<vesk::CImageView> m_screen;
    QCursor m_spoitCursor;
    WidgetReferencePanel* m_panel = nullptr;
    bool m_firstShow = true;
    bool m_rightDrag = false;
    bool m_markerClick = false;
    bool m_loading = false; // the list is written once when loading ends
    int m_lastX = -1;
    int m_lastY = -1;
    uint64_t m_loadTime = 0;
    static vesk::TTickSource s_tick;
};
