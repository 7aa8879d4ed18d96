// The palette panel's two small modal dialogs: one palette entry's name and colour (decimal R, G, B or a
// six-digit code, with samples of the colour before and now), and the names of the sixteen palette
// groups; and the validator of the code field. Each dialog class remembers where its last window was
// hidden, for the run. UI thread only.
#pragma once

#include <QDialog>
#include <QValidator>

#include <array>

class QLabel;
class QLineEdit;

// Accepts an empty text or a hexadecimal number from bottom to top; everything else is refused outright,
// never left unfinished.
class QHexValidator : public QValidator
{
    Q_OBJECT
public:
    QHexValidator(int bottom, int top, QObject* parent);
    ~QHexValidator() override;
    State validate(QString& input, int& pos) const override;

private:
    int bottom, top;
};

class DialogPaletteName : public QDialog
{
    Q_OBJECT
public:
    explicit DialogPaletteName(QWidget* parent);
    static QString Str(int n);

    QSize sizeHint() const override;
    // The fields' colour as six upper-case hexadecimal digits, each channel limited to 0 ... 255.
    QString getNormalizeCssCode() const;
    void updateColorSample();
    // The code field's colour into the R, G, B fields; the code field keeps what was typed.
    void setRGBColorText();

    QLineEdit* editName = nullptr;
    QLineEdit* editR = nullptr;
    QLineEdit* editG = nullptr;
    QLineEdit* editB = nullptr;
    QLineEdit* editCode = nullptr;
    QLabel* labelPrevCode = nullptr;
    QWidget* samplePrev = nullptr;
    QLabel* labelCurCode = nullptr;
    QWidget* sampleCur = nullptr;

    static inline int gPosX = 0, gPosY = 0;
    static inline bool gPosInit = false;

public Q_SLOTS:
    void onTextEdited(const QString& text);
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class DialogPaletteGroup : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kGroups = 16;

    explicit DialogPaletteGroup(QWidget* parent);
    static QString Str(int n);
    QSize sizeHint() const override;

    // Row i (shown as "#" i + 1) edits the name of group i.
    std::array<QLineEdit*, kGroups> edits{};

    static inline int gPosX = 0, gPosY = 0;
    static inline bool gPosInit = false;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
