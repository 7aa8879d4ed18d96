// The ways a user moves a slider: the keys, a click beside the handle and the wheel step it without the
// press-and-move of a drag, which a slider's code may be the only one to hear. Each move goes towards the
// far end of the range from where the slider stands, so that it always changes the value.
#pragma once

#include <QApplication>
#include <QPoint>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <span>

namespace vesk::test {

// The middle of a slider's handle, where a drag starts.
inline QPoint HandleCentre(QSlider* slider)
{
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = opt.sliderValue = slider->value();
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    opt.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider).center();
}

struct TSliderMove
{
    const char* way;
    void (*move)(QSlider*);
};

inline bool TowardsTheTop(const QSlider* slider)
{
    return slider->value() < (slider->minimum() + slider->maximum()) / 2;
}

inline std::span<const TSliderMove> SliderMoves()
{
    static const TSliderMove moves[] = {
        {"keys",
         [](QSlider* s) { QTest::keyClick(s, TowardsTheTop(s) ? Qt::Key_PageUp : Qt::Key_PageDown); }},
        {"click beside the handle",
         [](QSlider* s) {
             const QPoint at(TowardsTheTop(s) ? s->width() - 3 : 3, s->height() / 2);
             QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, at);
         }},
        {"wheel",
         [](QSlider* s) {
             const QPointF at(s->width() / 2.0, s->height() / 2.0);
             QWheelEvent wheel(at, s->mapToGlobal(at), QPoint(), QPoint(0, TowardsTheTop(s) ? 120 : -120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(s, &wheel);
         }},
        {"drag",
         [](QSlider* s) {
             const QPoint from = HandleCentre(s);
             const QPoint to(TowardsTheTop(s) ? s->width() * 3 / 4 : s->width() / 4, from.y());
             QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, from);
             for (int i = 1; i <= 4; ++i)
                 QTest::mouseMove(s, from + (to - from) * i / 4);
             QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, to);
         }},
    };
    return moves;
}

} // namespace vesk::test
