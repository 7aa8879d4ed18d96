// The scrolling list in the middle of the layer dock. It draws nothing itself: the engine-drawn model
// renders the active document's layers, hit-tests every event and reports what it meant; the widget feeds
// it in the right units, acts on its answers (selection, pop-ups, selection from a layer, re-ordering),
// imports dropped files as layers and runs the right-click menu. Every handler reads the active canvas
// again, so switching documents needs only a repaint. UI thread only.
#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <array>

#include "app/panels/layer_list.h"
#include "vesk/core/pixel.h"
#include "vesk/image/image32.h"
#include "vesk/text/text_balloon.h"

class QAction;
class QMenu;
class QScrollBar;
class WidgetCanvas;

namespace vesk {
class CDovidEvent;
class CDovidLayer;
} // namespace vesk

class WidgetLayerList : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetLayerList(QWidget* parent);
    ~WidgetLayerList() override;

    static QString Str(int n);
    void updateCursor();
    void OnResize();
    void UpdateView();
    void ShowActiveCenter();
    // Adds a file as new layers of the active document: an image the Qt reader takes, a QVP or a QVZ
    // document. Anything else adds nothing.
    void ImportAsLayer(const QString& path);
    void PropPopup(int index);
    void PropPopupVector(int index, int objectIndex);
    // The 3D editor on the single 3D object of the active vector layer; accepted, one undo step.
    void Edit3D(WidgetCanvas* canvas, vesk::CDovidLayer* layer);
    // The first dropped file as the picture of a pattern placement.
    void dropPastePattern(const QList<QUrl>& urls);
    // The colour of a layer tag: 1 to 10 the list's colours, 0 and any other value none.
    vesk::TBpp32 uiColor(int tag) const;
    // The layer ID dialog's texts after it was accepted: both as decimal ints (0 for what does not parse),
    // checked (a refused pair is named in a warning and changes nothing) and stored as one undo step.
    bool applyLayerID(const QString& id, const QString& parentId);
    // The right-click menu as it would open now (its entries filled and their states set).
    void buildContextMenu(QMenu& menu);

    vesk::CDovidViewLayer model;
    std::array<vesk::CImage32, 10> icons;
    QScrollBar* barV = nullptr;
    QScrollBar* barH = nullptr;
    int timerId = 0;

    // The right-click menu (Qt children of the list).
    QAction* actFore2Lc = nullptr;
    QAction* actLc2Fore = nullptr;
    QAction* actCombineInFolder = nullptr;
    QAction* actCancelFolder = nullptr;
    QAction* actMergeFolder = nullptr;
    QAction* actMergeSelected = nullptr;
    QMenu* menuConvert = nullptr;
    QAction* actConvert32 = nullptr;
    QAction* actConvert8 = nullptr;
    QAction* actConvert1 = nullptr;
    QAction* actConvertLC8 = nullptr;
    QAction* actConvertLC16 = nullptr;
    QAction* actConvertOpt = nullptr;
    QMenu* menuText = nullptr;
    QAction* actTextToImage = nullptr;
    QAction* actTextCopyProp = nullptr;
    QAction* actTextPasteProp = nullptr;
    QAction* actImportAsSelection = nullptr;
    QAction* actImportAsSelectionAdd = nullptr;
    QAction* actLayerMaskEnable = nullptr;
    QAction* actImportImageFile = nullptr;
    QAction* actEditID = nullptr;
    std::array<QAction*, 11> actUIColor{};

    int rightClickIndex = -1;
    // The text style "Copy Style" took; shared by every document for the run.
    vesk::CTextBalloon copiedStyle;
    bool styleCopied = false;

public Q_SLOTS:
    void mousePress(vesk::CDovidEvent* event, int x, int y, int button);
    void onScrollValueChanged(int value);
    void onMenuFore2Lc();
    void onMenuLc2Fore();
    void onMenuCombineInFolder();
    void onMenuCancelFolder();
    void onMenuMergeFolder();
    void onMenuMergeSelected();
    void onMenuConvert32();
    void onMenuConvert8();
    void onMenuConvert1();
    void onMenuConvertLC8();
    void onMenuConvertLC16();
    void onMenuConvertOpt();
    void onMenuImportAsSelection();
    void onMenuImportAsSelectionAdd();
    void onMenuLayerMaskEnable();
    void onMenuImportImageFile();
    void onMenuTextToImage();
    void onMenuTextCopyProp();
    void onMenuTextPasteProp();
    void onMenuEditID();
    void onUIColor(int tag);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createMenuActions();
    void runContextMenu(const QPoint& globalPos);
    void importAsSelection(bool add);
    void importDocument(const QString& path, bool pxv);
};

// The active canvas with its controller, or null.
WidgetCanvas* NLayerDockCanvas();
