// A Qt glue object over a data folder of its own: XDG_DATA_HOME points into a temporary folder for the
// test, so nothing is written below the user's home.
#pragma once

#include <gtest/gtest.h>

#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <vector>

#include "app/glue/vormel_host.h"
#include "app/glue/vormel_qt.h"
#include "canvas_fixture.h"
#include "engine/view/view_floating.h"

namespace vesk::test {

// XDG_DATA_HOME for the whole test program, set before the first AQ call; the folder goes when the
// program exits.
inline QString ProgramDataHome()
{
    static QTemporaryDir dir;
    static const bool set = (qputenv("XDG_DATA_HOME", dir.path().toUtf8()), true);
    (void)set;
    return dir.path();
}

class DataHomeScope
{
public:
    DataHomeScope() : wasSet(qEnvironmentVariableIsSet("XDG_DATA_HOME")), previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    }
    ~DataHomeScope()
    {
        if (wasSet)
            qputenv("XDG_DATA_HOME", previous);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString Path() const { return dir.path(); }

private:
    bool wasSet;
    QByteArray previous;
    QTemporaryDir dir;
};

// The main window's side over plain widgets: a document area whose sub-windows host plain widgets standing
// for canvas widgets, each tied to a controller, and a record of everything the glue asked for.
class CRecordingHost : public CVormelHost
{
public:
    struct TCanvas
    {
        QMdiSubWindow* sub;
        QWidget* widget;
        VormelCanvas* canvas;
        QString undoText;
    };

    QMdiArea area;
    std::vector<TCanvas> canvases;
    QWidget* active = nullptr;
    bool statusVisible = true;
    bool showMemory = false;
    QStringList statusMessages;
    QMap<int, QString> debugLines;
    QStringList debugLog;
    // "apply", "cancel" and "resize" calls, in order.
    QStringList calls;
    std::vector<TTransformPanelSetup> transformPanels;
    std::vector<TMeshPanelSetup> meshPanels;
    int meshFirst = 0, meshSecond = 0;
    bool meshDivisionsEnabled = false;

    // A sub-window for the controller, made active.
    QWidget* Add(VormelCanvas* canvas)
    {
        auto* w = new QWidget();
        QMdiSubWindow* sub = area.addSubWindow(w);
        canvases.push_back({sub, w, canvas, QString()});
        active = w;
        return w;
    }
    TCanvas* Find(QWidget* w)
    {
        for (TCanvas& c : canvases)
            if (c.widget == w) return &c;
        return nullptr;
    }
    const TCanvas* Find(QWidget* w) const { return const_cast<CRecordingHost*>(this)->Find(w); }

    QList<QMdiSubWindow*> SubWindows() const override
    {
        QList<QMdiSubWindow*> out;
        for (const TCanvas& c : canvases)
            out << c.sub;
        return out;
    }
    QWidget* CanvasOf(QMdiSubWindow* sub) const override
    {
        for (const TCanvas& c : canvases)
            if (c.sub == sub) return c.widget;
        return nullptr;
    }
    QWidget* ActiveCanvas() const override { return active; }
    QString WindowTitle(QMdiSubWindow* sub) const override { return sub->windowTitle(); }
    void SetWindowTitle(QMdiSubWindow* sub, const QString& title) override
    {
        calls << "title";
        sub->setWindowTitle(title);
    }
    VormelCanvas* Controller(QWidget* canvas) const override
    {
        const TCanvas* c = Find(canvas);
        return c ? c->canvas : nullptr;
    }
    QString UndoMemoryText(QWidget* canvas) const override
    {
        const TCanvas* c = Find(canvas);
        return c ? c->undoText : QString();
    }
    void SetUndoMemoryText(QWidget* canvas, const QString& text) override
    {
        if (TCanvas* c = Find(canvas)) c->undoText = text;
    }
    // As the canvas widget does: the transform ends, kept or put back.
    void ApplyTransform(QWidget* canvas) override
    {
        calls << "apply";
        if (TCanvas* c = Find(canvas)) c->canvas->View()->Floating()->EndTransform();
    }
    void CancelTransform(QWidget* canvas) override
    {
        calls << "cancel";
        TCanvas* c = Find(canvas);
        CDovidViewFloating* f = c ? c->canvas->View()->Floating() : nullptr;
        if (f == nullptr || f->TransformMode() == 0) return;
        f->RestoreFloating();
        f->EndTransform();
    }
    void ResizeCanvasView(QWidget*) override { calls << "resize"; }

    bool StatusBarVisible() const override { return statusVisible; }
    void ShowStatusMessage(const QString& text) override { statusMessages << text; }
    void SetDebugLine(int line, const QString& text) override { debugLines[line] = text; }
    void AppendDebugLog(const QString& text) override { debugLog << text; }
    bool ShowCanvasMemory() const override { return showMemory; }

    // The lists take the index asked for.
    int ShowTransformPanel(const TTransformPanelSetup& setup) override
    {
        transformPanels.push_back(setup);
        return setup.interpolation;
    }
    int ShowMeshPanel(const TMeshPanelSetup& setup) override
    {
        meshPanels.push_back(setup);
        return setup.interpolation;
    }
    void MeshDivisions(int& first, int& second) override
    {
        meshDivisionsEnabled = true;
        first = meshFirst;
        second = meshSecond;
    }
};

} // namespace vesk::test
