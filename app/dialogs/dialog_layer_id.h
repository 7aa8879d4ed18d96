// A layer's ID and parent ID as two texts. The layer list's Edit ID command fills and reads the fields,
// checks the pair with Refusal and stores it with undo; the dialog itself only shows the texts.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
namespace vesk {
class CDovidEngine;
}

class DialogLayerID : public QDialog
{
public:
    explicit DialogLayerID(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // A field as a base-10 int; a text that is no number, or one outside int32, is 0.
    static int ParseField(const QString& text);
    // Why the layer at index may not take the pair, or empty when it may. Folder walks follow parent IDs,
    // so the ID must be free and the parent must be the root (-1 or 0) or a folder that is neither the layer
    // itself nor inside it; -1 is the root's mark and never an ID.
    static QString Refusal(const vesk::CDovidEngine* engine, int index, int id, int parentId);

    QLineEdit* editID = nullptr;
    QLineEdit* editParentID = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
