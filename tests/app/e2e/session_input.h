// What the end-to-end tests need to act as a user on the real main window and to read back what the
// document holds: the File > New dialog answered, mouse and pen strokes sent to the canvas widget at image
// positions, actions triggered only when the refreshed menus enable them, and a snapshot of the whole
// document (every layer's pixels, place and properties, the selection, the composite) with a readable
// account of the first difference between two of them.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabWidget>
#include <QTabletEvent>
#include <QTest>

#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/document/dialog_new.h"
#include "app/document/new_standard.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_visit.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {

// File > New through its action, the dialog answered with a standard canvas of the size.
inline WidgetCanvas* NewThroughDialog(MainWindow& w, CModalAnswerer& modal, int width, int height)
{
    modal.answer([width, height](QWidget* widget) {
        auto* d = qobject_cast<DialogNew*>(widget);
        ASSERT_TRUE(d);
        d->tabs->setCurrentIndex(DialogNew::TabStandard);
        d->standard->setWidth(width);
        d->standard->setHeight(height);
        d->standard->setDpi(72);
        d->accept();
    });
    w.updateMenus();
    EXPECT_TRUE(w.form()->action_FileNew->isEnabled());
    w.form()->action_FileNew->trigger();
    QApplication::processEvents();
    return w.AC();
}

// An action as the user reaches it: only when the refreshed menus enable it.
inline bool Trigger(MainWindow& w, QAction* a)
{
    w.updateMenus();
    if (!a->isEnabled()) return false;
    a->trigger();
    QApplication::processEvents();
    return true;
}

// A click on a row of the brush dock's list (0 the top row), which makes that brush current.
inline void ClickBrushRow(int row)
{
    WidgetBrushList* list = Man()->Brush()->List();
    const int h = list->Model().HL();
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(40, row * h + h / 2));
    QApplication::processEvents();
}

// The widget position of an image position (the view is neither turned nor mirrored).
inline QPointF ClientOf(WidgetCanvas* c, QPointF image)
{
    double cx = 0, cy = 0;
    c->Canvas()->View()->Info()->ImageToClientOld(image.x(), image.y(), cx, cy);
    return QPointF(cx, cy);
}

inline void SendMouse(WidgetCanvas* c, QEvent::Type type, QPointF client, Qt::MouseButtons buttons)
{
    // A mouse reports whole pixels.
    client = QPointF(std::round(client.x()), std::round(client.y()));
    QMouseEvent event(type, client, c->mapToGlobal(client),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(c, &event);
}

// A mouse stroke through image positions: press at the first, a move to each later one, release at the
// last; gapMs between the moves when given.
inline void MouseStroke(WidgetCanvas* c, const std::vector<QPointF>& image, int gapMs = 0)
{
    if (image.empty()) return;
    SendMouse(c, QEvent::MouseButtonPress, ClientOf(c, image.front()), Qt::LeftButton);
    for (size_t i = 1; i < image.size(); ++i) {
        if (gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        SendMouse(c, QEvent::MouseMove, ClientOf(c, image[i]), Qt::LeftButton);
    }
    SendMouse(c, QEvent::MouseButtonRelease, ClientOf(c, image.back()), Qt::NoButton);
    QApplication::processEvents();
}

// A drag on the canvas between image positions, as one over a handle: the pointer comes over the start,
// presses, moves in eight steps and lets go.
inline void CanvasDrag(WidgetCanvas* c, QPointF from, QPointF to)
{
    SendMouse(c, QEvent::MouseMove, ClientOf(c, from), Qt::NoButton);
    SendMouse(c, QEvent::MouseButtonPress, ClientOf(c, from), Qt::LeftButton);
    for (int i = 1; i <= 8; ++i)
        SendMouse(c, QEvent::MouseMove, ClientOf(c, from + (to - from) * (i / 8.0)), Qt::LeftButton);
    SendMouse(c, QEvent::MouseButtonRelease, ClientOf(c, to), Qt::NoButton);
    QApplication::processEvents();
}

inline std::vector<QPointF> Line(QPointF a, QPointF b, int moves)
{
    std::vector<QPointF> points;
    for (int i = 0; i <= moves; ++i)
        points.push_back(a + (b - a) * (double(i) / moves));
    return points;
}

inline const QPointingDevice* TestPen()
{
    // The platform's registration is not public API; the widget reads only the device's pointer type.
    static QPointingDevice* pen =
        new QPointingDevice(QStringLiteral("session pen"), 4343, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3,
                            QString(), QPointingDeviceUniqueId::fromNumericId(4343));
    return pen;
}

inline void SendTablet(WidgetCanvas* c, QEvent::Type type, QPointF client, double pressure)
{
    QTabletEvent event(type, TestPen(), client, c->mapToGlobal(client), pressure, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::LeftButton,
                       type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(c, &event);
}

// A pen stroke as the platform delivers one: tablet samples with the pressures, and the mouse press and
// release that the system makes up for the contact.
inline void PenStroke(WidgetCanvas* c, const std::vector<QPointF>& image, const std::vector<double>& pressure)
{
    if (image.empty()) return;
    c->onTabletEnter(false);
    const QPointF first = ClientOf(c, image.front());
    SendTablet(c, QEvent::TabletPress, first, 0.0);
    SendMouse(c, QEvent::MouseButtonPress, first, Qt::LeftButton);
    for (size_t i = 0; i < image.size(); ++i)
        SendTablet(c, QEvent::TabletMove, ClientOf(c, image[i]), pressure[i % pressure.size()]);
    const QPointF last = ClientOf(c, image.back());
    SendTablet(c, QEvent::TabletMove, last, 0.0);
    SendTablet(c, QEvent::TabletRelease, last, 0.0);
    SendMouse(c, QEvent::MouseButtonRelease, last, Qt::NoButton);
    c->onTabletLeave();
    QApplication::processEvents();
}

// The flattened document on white.
inline CImageTile32 CompositeOf(CDovidEngine* e)
{
    CImageTile32 tiles;
    EXPECT_TRUE(tiles.Resize(e->Width(), e->Height()));
    CRasterizeOption opt;
    opt.SetBGColor(*e, TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
    RasterizeFast(&tiles, nullptr, e, opt, nullptr);
    return tiles;
}

template <class TImage> std::string PixelBytes(const TImage& image)
{
    using P = typename TImage::P;
    std::string out;
    out.resize(size_t(image.width) * size_t(image.height) * sizeof(P));
    char* at = out.data();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const P p = image.PixelGet(x, y);
            std::memcpy(at, &p, sizeof(P));
            at += sizeof(P);
        }
    return out;
}

struct TLayerShot
{
    int id = 0, parent = 0, type = 0, mode = 0, alpha = 0, ofsX = 0, ofsY = 0, width = 0, height = 0;
    bool visible = false, locked = false, protect = false, clipping = false, draft = false, masking = false;
    std::wstring name;
    std::string pixels;
    std::string mask;

    bool operator==(const TLayerShot&) const = default;
};

struct TDocShot
{
    int width = 0, height = 0, dpi = 0, active = -1;
    std::vector<TLayerShot> layers;
    int selectType = -1;
    std::string select;
    std::string composite;

    bool operator==(const TDocShot&) const = default;
};

inline TDocShot Shot(CDovidEngine* e)
{
    TDocShot s;
    s.width = e->Width();
    s.height = e->Height();
    s.dpi = e->Dpi();
    s.active = e->ActiveIndex();
    for (int i = 0; i < e->LayerCount(); ++i) {
        CDovidLayer* l = e->LayerAt(i);
        TLayerShot t;
        t.id = l->ID();
        t.parent = l->ParentID();
        t.type = int(l->Type());
        t.mode = int(l->Mode());
        t.alpha = l->Alpha();
        t.ofsX = l->OfsX();
        t.ofsY = l->OfsY();
        t.width = l->Width();
        t.height = l->Height();
        t.visible = l->Visible();
        t.locked = l->Locked();
        t.protect = l->ProtectAlpha();
        t.clipping = l->Clipping();
        t.draft = l->Draft();
        t.masking = l->Masking();
        t.name = l->Name();
        NVisitLayerImage<kVisitPen>(*l, [&t](const auto& image) { t.pixels = PixelBytes(image); });
        if (l->HasMask()) t.mask = PixelBytes(l->Mask()->img);
        s.layers.push_back(std::move(t));
    }
    if (const CDovidSelect* sel = e->CurrentSelect()) {
        s.selectType = int(sel->type);
        s.select = PixelBytes(sel->img);
    }
    s.composite = PixelBytes(CompositeOf(e));
    return s;
}

// The first difference between two snapshots in words; empty when they are equal.
inline std::string Difference(const TDocShot& want, const TDocShot& got)
{
    std::ostringstream o;
    if (want.width != got.width || want.height != got.height || want.dpi != got.dpi)
        o << "canvas " << want.width << "x" << want.height << "@" << want.dpi << " became " << got.width
          << "x" << got.height << "@" << got.dpi << "; ";
    if (want.active != got.active) o << "active layer " << want.active << " became " << got.active << "; ";
    if (want.layers.size() != got.layers.size())
        o << want.layers.size() << " layers became " << got.layers.size() << "; ";
    for (size_t i = 0; i < std::min(want.layers.size(), got.layers.size()); ++i) {
        const TLayerShot& a = want.layers[i];
        const TLayerShot& b = got.layers[i];
        if (a == b) continue;
        o << "layer " << i << ":";
        const auto field = [&o](const char* name, int x, int y) {
            if (x != y) o << " " << name << " " << x << "->" << y;
        };
        field("id", a.id, b.id);
        field("parent", a.parent, b.parent);
        field("type", a.type, b.type);
        field("mode", a.mode, b.mode);
        field("alpha", a.alpha, b.alpha);
        field("ofsX", a.ofsX, b.ofsX);
        field("ofsY", a.ofsY, b.ofsY);
        field("width", a.width, b.width);
        field("height", a.height, b.height);
        field("visible", a.visible, b.visible);
        field("locked", a.locked, b.locked);
        field("protect", a.protect, b.protect);
        field("clipping", a.clipping, b.clipping);
        field("draft", a.draft, b.draft);
        field("masking", a.masking, b.masking);
        if (a.name != b.name) o << " name";
        if (a.pixels != b.pixels) {
            size_t n = 0;
            for (size_t k = 0; k < std::min(a.pixels.size(), b.pixels.size()); ++k)
                n += a.pixels[k] != b.pixels[k];
            o << " pixels (" << n << " bytes differ)";
        }
        if (a.mask != b.mask) o << " mask pixels";
        o << "; ";
    }
    if (want.selectType != got.selectType)
        o << "selection kind " << want.selectType << " became " << got.selectType << "; ";
    if (want.select != got.select) o << "selection pixels; ";
    if (want.composite != got.composite) o << "composite; ";
    return o.str();
}

} // namespace vesk::test
