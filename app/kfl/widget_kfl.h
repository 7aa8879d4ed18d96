// The filter panel: one compiled filter program against one canvas, a widget per declared parameter, a
// live preview on the canvas half a second after the last change, and the final apply as one undo step
// once the surrounding dialog is accepted. DialogKFL is a plain OK/Cancel dialog around one panel.
//
// Runs happen on the UI thread inside the host, which pumps events while it waits: input, timers and a
// newly chosen program can arrive during a run. A second preview is then refused, a new program waits
// until the run ends, and closing the dialog, the canvas's window or the main window cancels the run; a
// close of either window is held back and made again once the run has returned.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/kfl_host/kfl_target.h"
#include "kfl/front/program.h"
#include "kfl/ir/strings_json.h"
#include "vesk/core/tick.h"

class IWidgetParam;
class QCheckBox;
class QDialogButtonBox;
class QHBoxLayout;
class QPushButton;

namespace kfl_panel {
class CCloseDuringRun;
}

class WidgetKFL : public QWidget
{
    Q_OBJECT
public:
    WidgetKFL(qt_pal::KFLTarget&& target, QWidget* parent);
    ~WidgetKFL() override;

    static QString Str(int id);
    static QString MStr(int id);
    // The clock of the preview timer's decisions (null: NTick), one for every panel.
    static void SetTickSource(vesk::TTickSource source);

    void Init();
    void LoadBinary(kfl::KFLBinary&& program);
    void LoadBinary(std::unique_ptr<kfl::KFLBinary> program);
    // Compile errors pass out and leave the panel, its program and its widgets as they were.
    void LoadScript(const std::string& source, std::unique_ptr<kfl_parser::ResourceLoader> loader,
                    kfl::ResStringMap strings);
    void LoadKAF(const QString& path);
    void ApplyBin();
    void InvalidatePreview();
    void ShowEvent();
    void HideEvent();
    void BuildPreview();
    // The final apply; nothing without a program.
    void Filter();
    void Connect(QDialog* dialog, QDialogButtonBox* buttons);
    void InitAndApply();
    void ApplyToPInfos();
    // The program's title; a program must be loaded.
    QString GetTitle() const;

    // Windows whose close waits for a running preview or apply (the canvas's window, the main window).
    void WatchCloseOf(QWidget* window);

    kfl::KFLBinary* Program() const { return m_program.get(); }
    kfl::KFLBinary* PendingProgram() const { return m_pending.get(); }
    const std::vector<IWidgetParam*>& Params() const { return m_params; }
    QHBoxLayout* ParamRow() const { return m_row; }
    QCheckBox* PreviewCheck() const { return m_preview; }
    QPushButton* SeedButton() const { return m_seed; }
    bool Processing() const { return m_processing; }
    bool PreviewNeeded() const { return m_previewNeeded; }
    int TimerId() const { return m_timerId; }
    qt_pal::KFLTarget& Target() { return m_target; }

Q_SIGNALS:
    void startProcessing();
    void endProcessing();
    void canceled();
    void updatePreview();

public Q_SLOTS:
    void onPreviewChecked(bool checked);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void TakeProgram(std::unique_ptr<kfl::KFLBinary> program);
    void WriteParams();
    uint32_t Now32() const;

    std::vector<IWidgetParam*> m_params;
    qt_pal::KFLTarget m_target;
    std::unique_ptr<kfl::KFLBinary> m_program;
    std::unique_ptr<kfl::KFLBinary> m_pending;
    QHBoxLayout* m_row = nullptr;
    QCheckBox* m_preview = nullptr;
    QPushButton* m_seed = nullptr;
    bool m_firstShow = true;
    int32_t m_timerId = 0;
    bool m_processing = false;
    bool m_previewNeeded = true;
    uint64_t m_lastChange = 0;
    // Also set while the final apply runs, which the preview's flag does not cover.
    bool m_running = false;
    kfl_panel::CCloseDuringRun* m_closeWatch = nullptr;
};

class DialogKFL : public QDialog
{
    Q_OBJECT
public:
    DialogKFL(qt_pal::KFLTarget&& target, QWidget* parent);

    void LoadScript(const std::string& source, std::unique_ptr<kfl_parser::ResourceLoader> loader,
                    kfl::ResStringMap strings);
    void LoadKAF(const QString& path);

    WidgetKFL* Panel() const { return m_panel; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

Q_SIGNALS:
    void updatePreview();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    WidgetKFL* m_panel;
    QDialogButtonBox* m_buttons;
};
