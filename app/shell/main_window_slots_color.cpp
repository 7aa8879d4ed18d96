// The Color menu's command slots and the gradient option bar's preview. They change the shared tool colours
// and refresh the colour dock, the palette panel and the gradient views, switch the picker's layout, and
// read and write the palette dock's current group as palette and ACO files.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QWidget>

#include <memory>

#include "app/colour/colour_code.h"
#include "app/colour/colour_refresh.h"
#include "app/colour/colour_swatches.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_binding.h"
#include "app/colour/palette_dialogs.h"
#include "app/colour/palette_widget.h"
#include "app/commands/main_misc.h"
#include "app/docks/colour_dock.h"
#include "app/docks/colour_history.h"
#include "app/glue/list_files.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/platform_workarounds.h"
#include "app/widgets/small_widgets.h"
#include "engine/document/dovid_control.h"
#include "engine/fill/fill_gradient_custom.h"
#include "formats/resource/grad_list_file.h"
#include "formats/resource/palette_file.h"

using namespace vesk;

namespace {

// The gradient bar's colour kind that takes its shape and spread from the gradient definition.
constexpr int kGradKindCustom = 3;

} // namespace

void MainWindow::refreshColors()
{
    if (m_color) {
        m_color->OnSpoit();
        m_color->info->ClearRGBFocus();
    }
    if (m_palette) m_palette->syncPalette();
    UpdateDialogGrad();
    updateGradPreview(0);
    // Anchors of the foreground or background colour look different now.
    UpdateDialogGrad();
}

CGradMapMaker MainWindow::Grad() const
{
    if (m_gradIndex >= 0 && m_gradIndex < int(m_grads.size())) return m_grads[size_t(m_gradIndex)];
    return CGradMapMaker();
}

void MainWindow::applyGrads()
{
    if (m_gradIndex < 0 || m_gradIndex >= int(m_grads.size())) return;
    CDovidControl* control = AM()->Control();
    control->grad = m_grads[size_t(m_gradIndex)];
    RebuildCustomGradient(*control);
}

void MainWindow::setGradsCustom()
{
    if (auto* kind = qobject_cast<QComboBox*>(barControl(TBarControl::GradKind)))
        kind->setCurrentIndex(kGradKindCustom);
    updateGradPreview(-1);
}

void MainWindow::showGradTool()
{
    setGradTool();
    setGradsCustom();
}

void MainWindow::openSettingsGrad()
{
    CDovidFileGrad::OpenList(m_paths.fileGrad.toStdWString(), m_grads);
    NBindGrads(&m_grads, &m_gradIndex);
    MainMisc::SetGradMapDialog(&NMakeGradMapDialog, &NApplyGradMapDialog);
    if (m_grads.empty()) DialogGradEdit::initGrads(m_grads);
    if (m_gradIndex < 0 || m_gradIndex >= int(m_grads.size())) m_gradIndex = 0;
}

void MainWindow::updateGradPreview(int)
{
    applyGrads();
    CDovidControl* control = AM()->Control();
    auto* kind = qobject_cast<QComboBox*>(barControl(TBarControl::GradKind));
    auto* shape = qobject_cast<QComboBox*>(barControl(TBarControl::GradShape));
    auto* spread = qobject_cast<QComboBox*>(barControl(TBarControl::GradSpread));
    if (kind) control->gradOption = kind->currentIndex();
    if (shape) control->gradType = TGradType(shape->currentIndex());
    if (spread) control->gradSpread = TGradSpread(spread->currentIndex());
    const bool own = !kind || kind->currentIndex() != kGradKindCustom;
    if (shape) shape->setEnabled(own);
    if (spread) spread->setEnabled(own);
    for (WidgetGrad* preview : findChildren<WidgetGrad*>())
        preview->update();
}

void MainWindow::onColorTrans()
{
    if (isMenuForbidden()) return;
    CDovidControl* control = AM()->Control();
    // Alpha 0 sets the transparent colour and keeps the stored one; an opaque colour clears it.
    if (m_ui->action_ColorTrans->isChecked())
        control->SetColor(TBpp32::FromWord(control->Color().Word() & 0x00FFFFFFu));
    else
        control->SetColor(control->Color());
    if (m_color) m_color->OnSpoit();
}

void MainWindow::onColorSwap()
{
    if (isMenuForbidden()) return;
    if (m_ui->action_ColorTrans->isChecked()) return;
    AM()->Control()->SwapColor();
    refreshColors();
}

void MainWindow::onColorInitialize()
{
    if (isMenuForbidden()) return;
    AM()->Control()->InitColor();
    m_ui->action_ColorTrans->setChecked(false);
    refreshColors();
}

// Hidden by the menu state.
void MainWindow::onColorSelectedPalette() {}

// The action's own check state is the setting; it is written at once, so that the choice holds for the next
// start even when this one does not end by saving the settings.
void MainWindow::onColorRestore()
{
    if (m_settings)
        m_settings->setValue(QStringLiteral("etc/colorRestore"), m_ui->action_ColorRestore->isChecked());
}

void MainWindow::setPickerType(int type)
{
    if (isMenuForbidden()) return;
    if (m_color && m_color->picker) m_color->picker->SetType(type);
}

void MainWindow::onColorBar()
{
    setPickerType(0);
}

void MainWindow::onColorWheel()
{
    setPickerType(1);
}

void MainWindow::onColorWheel2()
{
    setPickerType(2);
}

void MainWindow::onColorFixTriangle()
{
    if (isMenuForbidden()) return;
    if (!m_color || !m_color->picker) return;
    CColorPalette& model = m_color->picker->Model();
    model.SetFixTriangle(!model.FixTriangle());
    m_color->OnSpoit();
}

void MainWindow::onColorClearPalette()
{
    if (m_palette) m_palette->clearPalette();
}

void MainWindow::onColorImportPalette()
{
    if (!m_palette) return;
    const QString path =
        workaroundGetOpenFileName(this, Trans_StrMain(180), GetQtDesktopPath(), Trans_StrMain(182));
    if (path.isEmpty()) return;
    // Read aside: a file of another kind or a damaged one reads as no colours, and the group the user
    // built must not be emptied for it (the next settings save would write the emptied group).
    std::unique_ptr<QSettings> file(vesk::NewSettings(path));
    std::vector<vesk::CDovidPalette> read = NReadPaletteFile(*file);
    if (read.empty()) {
        QMessageBox::warning(this, QString(), Trans_StrMain(67) + QStringLiteral("\n\n") + path,
                             QMessageBox::Ok);
        return;
    }
    m_palette->list->palettes[size_t(m_palette->list->GroupIndex())] = std::move(read);
    m_palette->syncPalette();
}

void MainWindow::onColorExportPalette()
{
    if (!m_palette) return;
    const QString path =
        workaroundGetSaveFileName(this, Trans_StrMain(181), getSaveFolder(), Trans_StrMain(182));
    if (path.isEmpty()) return;
    // The file the user asked for reports its own failure, every time: the one warning a run gives for its
    // settings files may have been spent already, and the user would look for a file that is not there.
    const int group = m_palette->list->GroupIndex();
    if (group < 0 || group >= WidgetPaletteList::kGroups) return;
    if (!NWritePaletteFile(path, m_palette->list->palettes[size_t(group)]))
        QMessageBox::warning(this, QString(), Trans_StrChild(3) + QStringLiteral("\n\n") + path,
                             QMessageBox::Ok);
}

void MainWindow::onColorPaletteGroup()
{
    if (!m_palette) return;
    auto* dialog = new DialogPaletteGroup(this);
    for (int i = 0; i < DialogPaletteGroup::kGroups; ++i)
        dialog->edits[size_t(i)]->setText(m_palette->groupNames[size_t(i)]);
    if (dialog->exec() == QDialog::Accepted)
        for (int i = 0; i < DialogPaletteGroup::kGroups; ++i)
            m_palette->groupNames[size_t(i)] = dialog->edits[size_t(i)]->text();
    delete dialog;
    m_palette->updateGroupName();
}

void MainWindow::onColorImportACO()
{
    if (!m_palette) return;
    const QString path =
        workaroundGetOpenFileName(this, Trans_StrMain(183), GetQtDesktopPath(), Trans_StrMain(185));
    if (path.isEmpty()) return;
    vesk::TAcoRead found;
    const QString native = QDir::toNativeSeparators(path);
    const auto warn = [this](const QString& text) {
        QMessageBox::warning(this, QString(), text, QMessageBox::Ok);
    };
    if (importSettingsACO(path, m_palette->list->GroupIndex(), &found)) {
        m_palette->syncPalette();
        QStringList lines;
        if (found.Cut())
            lines << Trans_StrMain(934).arg(native, QString::number(found.declared),
                                            QString::number(found.whole));
        if (found.unread > 0) lines << Trans_StrMain(855).arg(QString::number(found.unread), native);
        if (!lines.isEmpty()) warn(lines.join(QStringLiteral("\n\n")));
    } else if (found.Cut()) {
        warn(Trans_StrMain(935).arg(native, QString::number(found.declared), QString::number(found.whole)));
    } else if (found.unread > 0) {
        warn(Trans_StrMain(854).arg(native, QString::number(found.unread)));
    } else {
        warn(QStringLiteral("Not supported ACO format") + QStringLiteral("\n\n") + native);
    }
}

void MainWindow::onColorExportACO()
{
    if (!m_palette) return;
    const QString path =
        workaroundGetSaveFileName(this, Trans_StrMain(184), GetQtDesktopPath(), Trans_StrMain(185));
    if (path.isEmpty()) return;
    if (!exportSettingsACO(path, m_palette->list->GroupIndex()))
        QMessageBox::warning(this, QString(),
                             QStringLiteral("Save ACO Failed") + QStringLiteral("\n\n") +
                                 QDir::toNativeSeparators(path),
                             QMessageBox::Ok);
}

void MainWindow::onColorLargePalette()
{
    if (!m_palette) return;
    const double scale = m_palette->list->model.ShowMul() > 1.0 ? 1.0 : 1.3;
    m_palette->list->model.SetShowMul(scale);
    m_palette->list->OnResize();
    if (m_colorHistory) {
        m_colorHistory->list->model.SetShowMul(scale);
        m_colorHistory->list->OnResize();
    }
}

void MainWindow::onColorLockPalette()
{
    if (!m_palette) return;
    CDovidPaletteView& model = m_palette->list->model;
    model.SetLocked(!model.Locked());
    m_ui->action_ColorLockPalette->setChecked(model.Locked());
}

void MainWindow::colorHistoryAdd()
{
    if (m_colorHistory && m_colorHistory->isVisible()) m_colorHistory->onAdd();
}

void MainWindow::onColorGradEdit()
{
    ShowDialogGrad();
}

void MainWindow::colorPicked()
{
    if (m_color) m_color->OnSpoit();
}

QString MainWindow::webViewURL()
{
    return VormelNet::WebViewURL();
}
