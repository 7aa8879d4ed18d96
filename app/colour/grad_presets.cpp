// The built-in gradients: sixteen made by code and the resource files of grad_preset_table, in list order.
#include <QFile>
#include <QTemporaryDir>

#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_binding.h"
#include "app/colour/grad_preset_table.h"
#include "app/colour/grad_widgets.h"
#include "app/strings/kv_texts.h"
#include "formats/resource/grad_list_file.h"
#include "vesk/core/file.h"
#include "vesk/draw/gradient_preset.h"

using namespace vesk;

// Q_INIT_RESOURCE must not be used inside a namespace, hence a static function out here. Both
// initGrads and addPreset call it, so a single preset can be loaded without the full list.
static void NInitGradResources()
{
    Q_INIT_RESOURCE(grads);
}

namespace {

void AddResources(std::vector<CGradMapMaker>& list)
{
    // A row whose file is missing or does not import is left out, and the rows after it move up.
    for (const TGradPresetRow& row : NGradPresetRows())
        DialogGradEdit::addPreset(nstring(row.resource.begin(), row.resource.end()),
                                  Trans_StrKV(row.textId) + QString::fromStdString(row.suffix), list);
}

} // namespace

void DialogGradEdit::initGrads(std::vector<CGradMapMaker>& list)
{
    NInitGradResources();
    list.push_back(CGradMapPreset::ForeBG(GName(60)));
    list.push_back(CGradMapPreset::ForeBG2(GName(60) + L" 2"));
    list.push_back(CGradMapPreset::BGFore(GName(61)));
    list.push_back(CGradMapPreset::BGFore2(GName(61) + L" 2"));
    // The resource files stand between the first four gradients made by code and the other twelve.
    AddResources(list);
    list.push_back(CGradMapPreset::BarberPole(GName(63)));
    list.push_back(CGradMapPreset::BarberPole2(GName(63) + L" 2"));
    list.push_back(CGradMapPreset::Stripe(GName(64) + L" (50:50)"));
    list.push_back(CGradMapPreset::Stripe2(GName(64) + L" (34:66)"));
    list.push_back(CGradMapPreset::Stripe3(GName(64) + L" (25:75)"));
    list.push_back(CGradMapPreset::Stripe4(GName(64) + L" (10:90)"));
    // These four carry the same names as the Stripe entries above, so a name does not identify a
    // gradient in the list.
    list.push_back(CGradMapPreset::StripeB(GName(64) + L" (50:50)"));
    list.push_back(CGradMapPreset::StripeB2(GName(64) + L" (34:66)"));
    list.push_back(CGradMapPreset::StripeB3(GName(64) + L" (25:75)"));
    list.push_back(CGradMapPreset::StripeB4(GName(64) + L" (10:90)"));
    list.push_back(CGradMapPreset::Spectrum(GName(65)));
    list.push_back(CGradMapPreset::Spectrum2(GName(65) + L" 2"));
    // Null until the modeless editor was first shown; the index is then left alone. Otherwise the
    // list widget's index and the bound one are both set to 0 to stay in step.
    if (DialogGradEdit* editor = NDialogGrad()) {
        editor->List()->Model().SetIndex(0);
        NSetGradsIndex(0);
    }
}

void DialogGradEdit::addPreset(const nstring& resource, const QString& name, std::vector<CGradMapMaker>& list)
{
    NInitGradResources();
    const QString file = QString::fromStdWString(resource) + QStringLiteral(".qvg");
    const QString source = QStringLiteral(":/grads/") + file;
    if (!QFile::exists(source)) return;
    // A folder of this call's own under the private temporary folder: two instances never share a copy,
    // and the copy keeps the resource's file name, which the import records.
    QTemporaryDir folder(QString::fromStdWString(NTempPath()) + QStringLiteral("grad-XXXXXX"));
    if (!folder.isValid()) return;
    const QString copy = folder.filePath(file);
    if (!QFile::copy(source, copy)) return;
    // A file copied out of the resources is read-only, and some platforms refuse to delete such a
    // file.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    const size_t before = list.size();
    CDovidFileGrad::ImportQVG(copy.toStdWString(), list, int(list.size()));
    // Growth of the list is the test for success. The import goes in at the end, so the last entry
    // is the new one.
    if (list.size() > before) {
        CGradMapMaker& added = list.back();
        added.prop.name = name.toStdWString();
        // The name goes into both property sets so that they agree on it.
        added.propSrc.name = added.prop.name;
    }
    NRemoveFile(copy.toStdWString());
}
