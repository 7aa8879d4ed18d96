// The modeless window for writing filter-language source: a highlighted code editor over a control panel
// with the sample scripts, a debug switch, an output box and a Run button. The window compiles nothing: the
// panel reports the user's choices through two callbacks its owner installs, and the owner feeds the
// editor and the output box.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class HighlighterKFL;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;
class WidgetCodeEditor;

class WidgetKFLEditor : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetKFLEditor(QWidget* parent);

    QSize sizeHint() const override;
    void SetEdit(const QString& text);
    QString GetContent() const;
    // The content as UTF-8 without a byte-order mark; the file is replaced whole or left as it was. False
    // when it cannot be written.
    bool SaveTo(const QString& path) const;

    WidgetCodeEditor* editor() const { return m_editor; }
    HighlighterKFL* highlighter() const { return m_highlighter; }

private:
    WidgetCodeEditor* m_editor;
    HighlighterKFL* m_highlighter;
};

class WidgetKFLCtrl : public QWidget
{
    Q_OBJECT
public:
    // A sample file in the data folder that is larger than this is not read; the built-in one stands.
    static constexpr qint64 kSampleFileCap = qint64(16) << 20;

    explicit WidgetKFLCtrl(QWidget* parent);

    void SetRunCallback(std::function<void(bool)> callback);
    void SetSampleCallback(std::function<void(const QString&)> callback);
    void SetDebugEdit(const QString& text);
    void AddDebugEdit(const QString& text);
    bool IsDebugEnabled() const;
    // Sample n as loaded at construction.
    QString SampleText(int n) const;

    QComboBox* sampleCombo() const { return m_combo; }
    QCheckBox* debugCheck() const { return m_debug; }
    QTextEdit* output() const { return m_output; }
    QPushButton* runButton() const { return m_run; }

public Q_SLOTS:
    void onScriptSelect(int index);
    void onRunScript(bool clicked);

private:
    QComboBox* m_combo;
    QCheckBox* m_debug;
    QTextEdit* m_output;
    QPushButton* m_run;
    QStringList m_samples;
    std::function<void(bool)> m_runCallback = [](bool) {};
    std::function<void(const QString&)> m_sampleCallback = [](const QString&) {};
};

class DialogKFLEditor : public QDialog
{
    Q_OBJECT
public:
    explicit DialogKFLEditor(QWidget* parent);

    QSize sizeHint() const override;

    WidgetKFLEditor* editor;
    WidgetKFLCtrl* ctrl;
    QLabel* status;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Place and size when last hidden, for the run.
    static bool gPosInit;
    static int gPosX, gPosY, gWidth, gHeight;
};
