// The brush editor as the brush list and the brush controls see it. The editor stands above the brush list
// (it edits the list's brushes and draws with its controls), so the list reaches it through this port: the
// main window installs the editor's maker at start-up, and the list makes its one editor with it.
//
// Threads: the UI thread.
#pragma once

class QDialog;
class QWidget;
namespace vesk {
class CBrushInfo;
} // namespace vesk

class CBrushEditorPort
{
public:
    virtual ~CBrushEditorPort() = default;
    // The editor's modeless dialog.
    virtual QDialog* Dialog() = 0;
    // The editor takes brush for editing, selecting its name field, and keeps a copy for Cancel (backup).
    virtual void EditBrush(vesk::CBrushInfo* brush, bool selectName, bool backup) = 0;
    // The brush's opacity changed outside the editor: its opacity control, caption and previews follow.
    virtual void FollowOpacity() = 0;
};

// Makes the editor as a child of parent. Null until the main window installs it.
using TBrushEditorMaker = CBrushEditorPort* (*)(QWidget* parent);
void NSetBrushEditorMaker(TBrushEditorMaker maker);
TBrushEditorMaker NBrushEditorMaker();
// The editor made last (the program makes one), or null before any: its dialog may be hidden.
CBrushEditorPort* NBrushEditor();
void NSetBrushEditor(CBrushEditorPort* editor);
