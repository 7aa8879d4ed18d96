// The modal editor of the perspective scene of a 3D vector object: a tool bar (camera mode, select, move,
// rotate, the canvas behind the scene, grounding), the 3D view, a caption line and the object panel. It
// edits working copies of the object's list and scene; the opener stores them into the object, with undo,
// only when the editor is accepted.
//
// Threads: the UI thread.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>

#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"

class QAction;
class QLabel;
class QToolBar;
class Dialog3D;
class Widget3DPanel;

namespace vesk {
class CDovidVector;
class CObject3D;
class CObjects3DList;
class CScene3D;
class CScene3DView;
} // namespace vesk

class Widget3D : public QWidget
{
    Q_OBJECT
public:
    explicit Widget3D(Dialog3D* dialog);
    ~Widget3D() override;

    void GetStyle(vesk::CDovidVector* object);
    void SetStyle(vesk::CDovidVector* object);
    void OnResize();
    void UpdateView();
    void updateCursor();
    // A wheel step: true brings the camera closer to its aim.
    void onWheel(bool down);
    void afterAddDelete();
    void onAddBox();
    void onAddPlane();
    void onAddCamera();
    void onDuplicate();
    void onDelete();
    void onGround();

    vesk::CObjects3DList& list() const { return *m_list; }
    vesk::CScene3D& scene() const { return *m_scene; }
    vesk::CScene3DView& view() const { return *m_view; }
    // The object at the list's active index, or null.
    vesk::CObject3D* activeObject() const;
    // "Update" of the camera panel follows whether the active camera differs from the viewing camera.
    void updateCameraButton();
    const vesk::NRECT& objectRect() const { return m_rect; }
    bool pressed() const { return m_pressed; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void afterInput();

    Dialog3D* m_dialog; // the owner
    std::unique_ptr<vesk::CObjects3DList> m_list;
    std::unique_ptr<vesk::CScene3D> m_scene;
    vesk::CImage32 m_labelX, m_labelY, m_labelZ;
    vesk::CImage32 m_canvasImage;
    std::unique_ptr<vesk::CScene3DView> m_view;
    int m_button = 1;
    bool m_pressed = false;
    vesk::NRECT m_rect = vesk::NRECT(0, 0, 0, 0);
};

class Dialog3D : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog3D(QWidget* parent = nullptr);
    ~Dialog3D() override;

    void GetStyle(vesk::CDovidVector* object);
    void SetStyle(vesk::CDovidVector* object);
    bool OverlayCanvas() const;
    void updateCaption();
    static QString Str(int id);

    QSize sizeHint() const override;

    Widget3D* view() const { return m_view; }
    Widget3DPanel* panel() const { return m_panel; }
    QLabel* caption() const { return m_caption; }
    QToolBar* toolBar() const { return m_bar; }
    QAction* actionCamera = nullptr;
    QAction* actionSelect = nullptr;
    QAction* actionMove = nullptr;
    QAction* actionRotate = nullptr;
    QAction* actionMerge = nullptr;
    QAction* actionGround = nullptr;

    // Where the window was last hidden, for the rest of the run.
    static int gPosX, gPosY, gPosW, gPosH;
    static bool gPosInit;

public Q_SLOTS:
    void onButtonOk(bool);
    void onActionCamera(bool on);
    void onActionSelect(bool);
    void onActionMove(bool);
    void onActionRotate(bool);
    void onActionMerge(bool);
    void onActionGround(bool);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // While shown, the keys of every widget of the editor reach the held-key table as the main window's
    // keys do, so that Space and Alt turn a drag in the view into a camera operation during the modal run.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkTool(QAction* tool, int mode);

    QToolBar* m_bar = nullptr;
    Widget3D* m_view = nullptr;
    Widget3DPanel* m_panel = nullptr;
    QLabel* m_caption = nullptr;
};

// The one editor, made on the first call and kept for the run.
extern Dialog3D* gDialog3D;
Dialog3D* OpenDialog3D();
// The wheel turn gathered in the view toward the next step; cleared whenever the editor is shown.
extern int gWheelDeltaSum3D;
