// The Color menu's command slots and the gradient option bar's preview. They change the shared tool colours
// and refresh the colour dock, the palette panel and the gradient views; the palette-file and palette-list
// commands do nothing yet.
#include <QAction>
#include <QComboBox>
#include <QWidget>

#include "app/colour/colour_code.h"
#include "app/colour/colour_refresh.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_binding.h"
#include "app/colour/palette_widget.h"
#include "app/commands/main_misc.h"
#include "app/docks/colour_dock.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/small_widgets.h"
#include "engine/document/dovid_control.h"
#include "engine/fill/fill_gradient_custom.h"
#include "formats/resource/grad_list_file.h"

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

// The action's own check state is the setting.
void MainWindow::onColorRestore() {}

void MainWindow::onColorBar() {}

void MainWindow::onColorWheel() {}

void MainWindow::onColorWheel2() {}

void MainWindow::onColorFixTriangle() {}

void MainWindow::onColorClearPalette() {}

void MainWindow::onColorImportPalette() {}

void MainWindow::onColorExportPalette() {}

void MainWindow::onColorPaletteGroup() {}

void MainWindow::onColorImportACO() {}

void MainWindow::onColorExportACO() {}

void MainWindow::onColorLargePalette() {}

void MainWindow::onColorLockPalette() {}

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
