// The right-hand side of the 3D scene editor: the property rows of the active object, the object list,
// the tool bar that adds, duplicates and deletes objects, and the "Ok" button; plus the rename dialog.
// Every control works on the editor's working copies.
//
// Threads: the UI thread.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>

#include "vesk/scene3d/scene3d.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QToolBar;
class Dialog3D;
class Widget3D;

namespace vesk {
class CDovidViewList3D;
}

// The property rows. One set of widgets serves every kind of object, and each handler fetches the
// active object again before it writes.
class Widget3DPanelProp : public QWidget
{
    Q_OBJECT
public:
    Widget3DPanelProp(Dialog3D* dialog, QWidget* parent);

    // To be called whenever the active object changes; the rows do not notice that by themselves.
    void applyProperty();
    void switchPanel(vesk::TPrimitive3D kind);
    // Both overloads only read the sizes and adjust the long side control; the object itself is
    // not modified.
    void updateDivide(vesk::TPrimitive3DBox& box);
    void updateDivide(vesk::TPrimitive3DPlane& plane);
    // Affects only the update button, and only while a camera is active.
    void updateControl();
    QSize sizeHint() const override;

    QLineEdit* editX() const { return m_edit[0]; }
    QLineEdit* editY() const { return m_edit[1]; }
    QLineEdit* editZ() const { return m_edit[2]; }
    QSpinBox* spinLong() const { return m_spinLong; }
    QSpinBox* spinShort() const { return m_spinShort; }
    QSlider* slider() const { return m_slider; }
    QLabel* fovLabel() const { return m_fov; }
    QCheckBox* checkDefault() const { return m_check; }
    QPushButton* buttonUpdate() const { return m_update; }
    // The row widgets in table order: X, Y, Z, long side, short side, field of view, default camera,
    // update.
    QWidget* row(int i) const { return m_rows[i]; }
    vesk::TPrimitive3D shownKind() const { return m_kind; }

public Q_SLOTS:
    // Shared by the size fields and both spin boxes.
    void onEditControl();
    void onSlider(int value);
    void onCheck(bool on);
    void onButton(bool);

private:
    void setLongSide(bool square);
    // Redraws the 3D view, these rows and the object list after a change.
    void renderAndRepaint();

    Dialog3D* m_dialog;
    // True while applyProperty sets the controls; the edit handlers return at once then.
    bool m_suppress = false;
    // The kind whose rows are visible, which can lag behind the active object until applyProperty
    // runs.
    vesk::TPrimitive3D m_kind = vesk::Primitive3DNone;
    QWidget* m_rows[8] = {};
    // X, Y, Z in order; a plane uses only the first and the last.
    QLineEdit* m_edit[3] = {};
    QSpinBox* m_spinLong = nullptr;
    QSpinBox* m_spinShort = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_fov = nullptr;
    QCheckBox* m_check = nullptr;
    QPushButton* m_update = nullptr;
};

// A thin widget around the list model: it passes pointer events, size and painter to the model and
// asks for a repaint after each event.
class Widget3DPanelList : public QWidget
{
    Q_OBJECT
public:
    Widget3DPanelList(Dialog3D* dialog, QWidget* parent);
    // Defined in the source file, where the model's type is complete; unique_ptr cannot delete a
    // type that is only declared.
    ~Widget3DPanelList() override;

    vesk::CDovidViewList3D& model() const { return *m_model; }
    QScrollBar* scrollBar() const { return m_bar; }
    // The model takes the widget's size again (after the list it shows changed).
    void resizeModel();

public Q_SLOTS:
    void onScroll(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The work shared by a single press and the second press of a double click.
    void press(const QPoint& p);

    Dialog3D* m_dialog;
    QScrollBar* m_bar = nullptr;
    std::unique_ptr<vesk::CDovidViewList3D> m_model;
};

// Stacks rows, list, tool bar and button, and connects the tool bar's actions to the 3D view.
class Widget3DPanel : public QWidget
{
    Q_OBJECT
public:
    explicit Widget3DPanel(Dialog3D* dialog);

    // Has to run after the number of objects or the active object changes, since the actions
    // depend on both.
    void updateControl();
    QSize sizeHint() const override;

    Widget3DPanelProp* prop() const { return m_prop; }
    Widget3DPanelList* list() const { return m_list; }
    QPushButton* okButton() const { return m_ok; }
    QAction* actionAddBox = nullptr;
    QAction* actionAddPlane = nullptr;
    QAction* actionAddCamera = nullptr;
    QAction* actionDuplicate = nullptr;
    QAction* actionDelete = nullptr;

public Q_SLOTS:
    // These slots only forward to Widget3D, which owns the list; the checked flag of the signal is
    // not used.
    void onAddBox(bool);
    void onAddPlane(bool);
    void onAddCamera(bool);
    void onDuplicate(bool);
    void onDelete(bool);

private:
    Dialog3D* m_dialog;
    Widget3DPanelProp* m_prop = nullptr;
    Widget3DPanelList* m_list = nullptr;
    QToolBar* m_bar = nullptr;
    QPushButton* m_ok = nullptr;
};

// A modal dialog for one name. The caller sets the name, runs exec() and reads it back only if
// accepted; the dialog never touches the object.
class Dialog3DProp : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog3DProp(QWidget* parent = nullptr);

    void setName(const QString& name);
    QString getName() const;
    QLineEdit* nameEdit() const { return m_edit; }
    QSize sizeHint() const override;

    // Screen position at the last hide, shared by all instances and valid only once gPosInit is
    // true.
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
};
