// Help > About: the program's version, its picture, and the credits and licence texts of the libraries the
// program links. A press in the top-left cell of a 10 x 10 grid over the box counts towards the hidden
// gesture that opens the developer windows: kUnlockCount plain presses the debug window, as many
// Shift-presses the benchmark window; either closes the box. Each opening makes a new box, counting from 0.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QPlainTextEdit;

class DialogAbout : public QDialog
{
    Q_OBJECT
public:
    static constexpr int32_t kUnlockCount = 7;

    explicit DialogAbout(QWidget* parent);

    QSize sizeHint() const override;

    int32_t plainClicks() const { return m_plainClicks; }
    int32_t shiftClicks() const { return m_shiftClicks; }
    QPlainTextEdit* creditsBox() const { return m_credits; }

    // The credits: one line per library, then each library's licence section.
    static QString CreditsText();
    // Whether a press at the position lies in the hot corner of a box of that size.
    static bool InHotCorner(const QPointF& pos, const QSize& size);

Q_SIGNALS:
    void debugUnlocked();
    void benchUnlocked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int32_t m_plainClicks = 0;
    int32_t m_shiftClicks = 0;
    QPlainTextEdit* m_credits = nullptr;
};
