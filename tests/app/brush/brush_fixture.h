// The brush dock inside the program's own start-up, on private brush folders: a temporary data folder
// with the four brush folders, an empty built-in set folder, the dock registered with the panels, the
// pen tool current and the panel's debug lines collected.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>

#include <memory>
#include <string>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/commands/main_misc.h"
#include "app/commands/picture_image.h"
#include "app/glue/glue_startup.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/picture_reader.h"
#include "engine/base/image_open.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {

class BrushFixture : public UiTest
{
protected:
    BrushFixture()
    {
        static const bool installed = [] {
            NInstallApplication();
            // Tip pictures are read through File > Open's reader, as the main window installs it.
            NSetPictureReader(&MainMisc::ReadPicture);
            // And the engine reads the brushes' tips and textures through the same readers.
            NSetPictureOpener(&NReadPictureImage);
            return true;
        }();
        (void)installed;
        // The list makes its editor with the maker the main window installs.
        NSetBrushEditorMaker(NMakeBrushEditor);
        root = data.appData() + QStringLiteral("/");
        WidgetBrushList::SetDataFolder(root);
        WidgetBrushList::SetPresetFolder(root + QStringLiteral("brush_preset/"));
        WidgetBrushList::SetDebugSink([this](const QString& line) { debug << line; });
        AM()->Tool()->SetBrushPen();
        dock = std::make_unique<WidgetBrush>();
        dock->resize(240, 400);
        Man()->Init(nullptr, nullptr, nullptr, dock.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
        list = dock->List();
    }
    ~BrushFixture() override
    {
        Man()->Init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
        dock.reset();
        AM()->Control()->SetBrushInfo(nullptr);
        WidgetBrushList::SetDebugSink({});
        WidgetBrushList::SetClock(nullptr);
        WidgetBrushList::SetPresetFolder(QString());
    }

    // Brushes "b0" ... into the brush list, with the groups given (-1 none), the first active.
    void Fill(int n, std::vector<int> groupOf = {}, int groupCount = 0)
    {
        auto& items = list->Items(0);
        items.clear();
        list->Groups(0).clear();
        for (int g = 0; g < groupCount; ++g)
            list->Groups(0).push_back(CBrushListGroup(true, L"g" + std::to_wstring(g)));
        for (int i = 0; i < n; ++i) {
            CBrushListItem item;
            item.brush.name = L"b" + std::to_wstring(i);
            item.brush.group = i < int(groupOf.size()) ? groupOf[size_t(i)] : -1;
            item.brush.UpdateUniqueID();
            items.push_back(item);
        }
        list->SetViewType(0);
        list->SetBrush(0);
    }
    QStringList Names(int slot = 0)
    {
        QStringList out;
        for (const CBrushListItem& item : list->Items(slot))
            out << QString::fromStdWString(item.brush.name);
        return out;
    }
    int Count(const QString& line) const { return int(debug.count(line)); }
    static void WritePng(const QString& path, int w = 8, int h = 8)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(0xff000000);
        ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
    }
    static void WriteText(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QString root;
    QStringList debug;
    std::unique_ptr<WidgetBrush> dock;
    WidgetBrushList* list = nullptr;
};

} // namespace vesk::test
