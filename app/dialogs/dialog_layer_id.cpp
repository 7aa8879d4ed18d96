/*
 * Shows two text fields and supplies the checks for what is typed in them. The caller turns each
 * text into an int with ParseField and passes the pair to Refusal, whose empty string means the
 * pair may be stored. Refusal reads the engine's layer list and changes nothing. The position
 * statics carry the window's place from hideEvent to the next showEvent.
 */
#include "app/dialogs/dialog_layer_id.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <climits>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"

using vesk::CDovid;
using vesk::CDovidEngine;
using vesk::CDovidLayer;

int DialogLayerID::gPosX = 0;
int DialogLayerID::gPosY = 0;
bool DialogLayerID::gPosInit = false;

DialogLayerID::DialogLayerID(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    auto* box = new QVBoxLayout(this);
    // edit is a reference to the member pointer, so a call both builds a row and sets editID or
    // editParentID.
    auto row = [this, box](const QString& caption, QLineEdit*& edit) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(caption, this));
        edit = new QLineEdit(this);
        line->addWidget(edit);
        box->addLayout(line);
    };
    row(QStringLiteral("ID"), editID);
    row(QStringLiteral("Parent ID"), editParentID);
    NOkCancel(this, box);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setWindowTitle(QStringLiteral("Edit Layer ID"));
}

QSize DialogLayerID::sizeHint() const
{
    return QSize(CDovid::MagInt(100), 1);
}

int DialogLayerID::ParseField(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    // Read as 64 bits so that the range test can see values beyond int: 2147483648 parses but
    // gives 0, and 12a gives 0 because it does not parse.
    return ok && v >= INT_MIN && v <= INT_MAX ? int(v) : 0;
}

QString DialogLayerID::Refusal(const CDovidEngine* engine, int index, int id, int parentId)
{
    const CDovidLayer* layer = engine ? engine->LayerAt(index) : nullptr;
    if (!layer) return QStringLiteral("There is no layer to change.");
    if (id == -1) return QStringLiteral("The ID -1 marks the root and cannot be a layer's ID.");
    for (int i = 0; i < engine->LayerCount(); ++i)
        if (i != index && engine->LayerAt(i)->ID() == id)
            return QStringLiteral("The ID %1 is already used by another layer.").arg(id);
    if (parentId == id) return QStringLiteral("A layer cannot be its own parent.");
    if (parentId == -1) return QString();
    const CDovidLayer* parent = nullptr;
    // The layer's own old ID is skipped: if layer 5 becomes 9 with parent 5, no parent is found
    // unless another layer also holds 5.
    for (int i = 0; i < engine->LayerCount(); ++i)
        if (i != index && engine->LayerAt(i)->ID() == parentId) parent = engine->LayerAt(i);
    // With no layer holding ID 0, parent 0 means the root; a layer that does have ID 0 must pass
    // the folder tests below.
    if (!parent)
        return parentId == 0 ? QString() : QStringLiteral("There is no folder with the ID %1.").arg(parentId);
    if (!parent->IsFolder()) return QStringLiteral("The parent must be a layer folder.");
    // Up from the parent along the stored IDs; the walk is bounded, as the stored pairs may already loop.
    const CDovidLayer* up = parent;
    // With folder 7 stored inside folder 5, giving layer 5 the parent 7 walks to 7, then to 5, and
    // is refused. A parent ID that leads to no layer ends the walk.
    for (int steps = 0; up && steps <= engine->LayerCount(); ++steps) {
        if (up == layer) return QStringLiteral("A folder cannot be put inside itself or its own contents.");
        if (up->NoParent()) break;
        up = engine->FindLayerByID(up->ParentID());
    }
    return QString();
}

void DialogLayerID::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    update();
}

void DialogLayerID::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
