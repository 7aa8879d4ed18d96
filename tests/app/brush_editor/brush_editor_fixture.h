// The brush editor over the brush dock's fixture: a list of two brushes, the editor opened on the first
// through the list, the list's clock on the test clock.
#pragma once

#include <QApplication>
#include <QMouseEvent>

#include <string>

#include <tinyxml.h>

#include "app/brush_editor/dialog_brush_edit.h"
#include "app/widgets/track_bar_widgets.h"
#include "formats/resource/brush_xml.h"
#include "tests/app/brush/brush_fixture.h"

namespace vesk::test {

class BrushEditorFixture : public BrushFixture
{
protected:
    BrushEditorFixture()
    {
        WidgetBrushList::SetClock(&TestClock::Read);
        // What the editor remembers for the run starts afresh for each test.
        DialogBrushEdit::gLastTabOld = DialogBrushEdit::gLastTabUnified = 0;
        DialogBrushEdit::gPosInit = false;
        Fill(2);
    }
    ~BrushEditorFixture() override
    {
        if (DialogBrushEdit* d = GetBrushEdit()) d->hide();
    }

    CBrushInfo& Brush() { return list->Items(0)[0].brush; }
    // Opens the editor on the first brush as the list does.
    DialogBrushEdit* Open()
    {
        list->SetBrush(0);
        list->OpenEditDialog();
        DialogBrushEdit* d = GetBrushEdit();
        EXPECT_EQ(d, list->GetEditDialog());
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->BrushInfo(), &Brush());
        return d;
    }
    // The brush element the brush file writer makes of a record.
    static std::string Element(const CBrushInfo& b)
    {
        TiXmlDocument xml;
        auto* e = new TiXmlElement("Brush");
        xml.LinkEndChild(e);
        CDovidFileQVB::SetElement(e, b, true, true);
        TiXmlPrinter printer;
        xml.Accept(&printer);
        return printer.CStr();
    }
    static void Release(QWidget* bar)
    {
        const QPointF p(2, bar->height() / 2);
        QMouseEvent e(QEvent::MouseButtonRelease, p, bar->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
};

} // namespace vesk::test
