// The main window as the dialogs and tool panels see it in tests: only the active canvas and the parent
// widget matter. Installed for the lifetime of the object.
#pragma once

#include <QWidget>

#include "app/widgets/main_services.h"

namespace vesk::test {

class CActiveCanvasOnly : public CMainServices
{
public:
    CActiveCanvasOnly() { NSetMainServices(this); }
    ~CActiveCanvasOnly() override { NSetMainServices(nullptr); }

    WidgetCanvas* active = nullptr;
    QWidget window;

    QWidget* asWidget() override { return &window; }
    WidgetCanvas* AC() override { return active; }
    void dovidUpdate(int) override {}
    bool isMenuForbidden() override { return false; }
    void endFloating(bool) override {}
    void AfterInitChild0(WidgetCanvas*, const std::wstring&) override {}
    void AfterInitChildNonQvz(WidgetCanvas*, const std::wstring&) override {}
    void AfterUndoRedo() override {}
    void AfterEditLayer() override {}
    void addDebug(const QString&) override {}
    void addBench(const QString&) override {}
    void beginBench() override {}
    void endBench(const QString&, uint64_t&) override {}
};

} // namespace vesk::test
