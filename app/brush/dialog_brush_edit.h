// The brush editor: one modeless dialog that edits every setting of the current brush record.
#pragma once

#include <QDialog>

namespace vesk {
class CBrushInfo;
}

class DialogBrushEdit : public QDialog
{
    Q_OBJECT

public:
    explicit DialogBrushEdit(QWidget* parent = nullptr);

    // Takes the record to edit; keepBackup keeps a copy for Cancel and Revert, updateAll reloads every
    // page. The record belongs to the brush list and must outlive the editing.
    void getBrushInfo(vesk::CBrushInfo* brush, bool keepBackup, bool updateAll);
    vesk::CBrushInfo* BrushInfo() const { return brush; }

private:
    vesk::CBrushInfo* brush = nullptr;
};
