// The parameter widgets: what each shows for a declaration and what it writes back into the current value
// after the user has worked it.
#include "app/kfl/widget_kfl_param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <cstring>
#include <memory>

#include "app/colour/colour_code.h"
#include "app/dialogs/dialog_filter_pickers.h"
#include "tests/app/support/ui_harness.h"

namespace {

using vesk::TBpp32;

// Parameter values travel as raw 32-bit words, so a float is stored by its bit pattern: F(1.0f) is
// 0x3F800000, not 1. memcpy keeps the reinterpretation defined, where reading through a cast
// pointer would not be.
uint32_t F(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
// The inverse of F, for reading a float back out of a word that ApplyTo wrote.
float AsF(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Builds a declaration by hand, without compiling a script. What each word means depends on the
// kind: float kinds need F() around their numbers, integer kinds take them plain.
kfl_binary::ParamInfo Info(int32_t kind, std::vector<uint32_t> words, std::string label = "L")
{
    kfl_binary::ParamInfo info;
    info.kind = kind;
    info.label = std::move(label);
    info.values = std::move(words);
    return info;
}

// Float slider over min ... max with the initial value init.
kfl_binary::ParamInfo FloatInfo(float init, float min, float max)
{
    // Slider word order is current, initial, minimum, maximum. ApplyTo may touch only the first.
    return Info(kfl_binary::PARAM_FLOAT_SLIDER, {F(init), F(init), F(min), F(max)});
}

class KflParamWidgets : public vesk::test::UiTest
{
};

TEST_F(KflParamWidgets, FloatSliderMapsPositionsToValuesAndLabels)
{
    struct TCase
    {
        float min, max;
        int position;
        float value;
        const char* label;
    };
    // On the wide range, positions 80, 120, 170 and 200 give 1/30, 1/6, 1/3 and all of the
    // maximum. The label cuts rather than rounds from ten on, so 166.667 reads 166. The format is
    // chosen before rounding: 9.996 is below ten, gets two decimals and so reads 10.00.
    const TCase cases[] = {
        // A wide range spends the first 40 % of the slider on its lowest thirtieth.
        {0, 1000, 80, 33.333f, "33"},
        {0, 1000, 120, 166.667f, "166"},
        {0, 1000, 170, 333.333f, "333"},
        {0, 1000, 200, 1000, "1000"},
        // A narrow one is linear.
        {0, 1, 100, 0.5f, "0.50"},
        {0, 1, 0, 0, "0.00"},
        // Below ten two decimals, rounded; from ten on the whole part.
        {0, 19.992f, 100, 9.996f, "10.00"},
        {0, 25.4f, 100, 12.7f, "12"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << " ... " << c.max << " at " << c.position);
        WidgetParamSlider w(nullptr);
        // Starting at the minimum puts the slider at 0, so the case at position 0 moves nothing
        // and its label has to come from SetupInfo itself.
        w.SetupInfo(FloatInfo(c.min, c.min, c.max));
        EXPECT_EQ(w.Slider()->maximum(), 200);
        w.Slider()->setValue(c.position);
        EXPECT_EQ(w.ValueLabel()->text(), QString::fromLatin1(c.label));
        // The target holds -5 in its first two words, unlike the widget's own declaration, so a
        // stray write to the initial value would show.
        kfl_binary::ParamInfo out = FloatInfo(-5, c.min, c.max);
        w.ApplyTo(out);
        EXPECT_NEAR(AsF(out.values[0]), c.value, 0.01);
        // Only the current value is written.
        EXPECT_EQ(out.values[1], F(-5));
        EXPECT_EQ(out.values[3], F(c.max));
    }
}

TEST_F(KflParamWidgets, SliderStartsAtItsInitialValue)
{
    struct TCase
    {
        kfl_binary::ParamInfo info;
        int position;
        const char* label;
    };
    // Float initial values outside the range are clamped to the nearer end, and NaN falls to the
    // minimum. An integer slider uses the value itself as its position, so 7 in 2 ... 256 sits at
    // 7, not at an offset of 5.
    const TCase cases[] = {
        {FloatInfo(5000, 0, 1000), 200, "1000"},
        {FloatInfo(-3, 0, 1000), 0, "0.00"},
        {FloatInfo(0.5f, 0, 1), 100, "0.50"},
        {FloatInfo(std::nanf(""), 0, 1), 0, "0.00"},
        // An integer slider at 0 shows 0, not the construction text.
        {Info(kfl_binary::PARAM_INT_SLIDER, {0, 0, 0, 10}), 0, "0"},
        {Info(kfl_binary::PARAM_INT_SLIDER, {7, 7, 2, 256}), 7, "7"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        WidgetParamSlider w(nullptr);
        // A new slider already stands at 0, so setting it to 0 emits no valueChanged. SetupInfo
        // must therefore refresh the label itself, or this text would remain.
        EXPECT_EQ(w.ValueLabel()->text(), QStringLiteral("1"));
        w.SetupInfo(c.info);
        EXPECT_EQ(w.NameLabel()->text(), QStringLiteral("L"));
        EXPECT_EQ(w.Slider()->value(), c.position);
        EXPECT_EQ(w.ValueLabel()->text(), QString::fromLatin1(c.label));
    }
}

TEST_F(KflParamWidgets, IntegerSliderWritesItsPosition)
{
    WidgetParamSlider w(nullptr);
    w.SetupInfo(Info(kfl_binary::PARAM_INT_SLIDER, {16, 16, 2, 256}));
    EXPECT_EQ(w.Slider()->minimum(), 2);
    EXPECT_EQ(w.Slider()->maximum(), 256);
    w.show();
    w.Slider()->setFocus();
    // One key press is a single step of 1, from 16 to 17.
    QTest::keyClick(w.Slider(), Qt::Key_Right);
    EXPECT_EQ(w.ValueLabel()->text(), QStringLiteral("17"));
    kfl_binary::ParamInfo out = Info(kfl_binary::PARAM_INT_SLIDER, {16, 16, 2, 256});
    w.ApplyTo(out);
    EXPECT_EQ(out.values, (std::vector<uint32_t>{17, 16, 2, 256}));
}

TEST_F(KflParamWidgets, CheckBoxAndDropdown)
{
    // Only the word 1 counts as checked; 2 shows as unchecked. After the click the widget writes a
    // plain 0 or 1, so an initial 2 becomes 1.
    for (const auto& [initial, checked] : {std::pair{1u, true}, {0u, false}, {2u, false}}) {
        WidgetParamCheckBox w(nullptr);
        w.SetupInfo(Info(kfl_binary::PARAM_CHECKBOX, {initial, initial}, "Keep"));
        EXPECT_EQ(w.CheckBox()->text(), QStringLiteral("Keep"));
        EXPECT_EQ(w.CheckBox()->isChecked(), checked) << initial;
        w.show();
        QTest::mouseClick(w.CheckBox(), Qt::LeftButton);
        kfl_binary::ParamInfo out = Info(kfl_binary::PARAM_CHECKBOX, {initial, initial});
        w.ApplyTo(out);
        EXPECT_EQ(out.values[0], checked ? 0u : 1u) << initial;
        EXPECT_EQ(out.values[1], initial);
    }

    WidgetParamDropdown empty(nullptr);
    empty.SetupInfo(Info(kfl_binary::PARAM_DROPDOWN, {0}));
    kfl_binary::ParamInfo out = Info(kfl_binary::PARAM_DROPDOWN, {0});
    empty.ApplyTo(out);
    // A combo box without items has the current index -1, which is stored as the word 0xFFFFFFFF
    // and needs the cast to read as signed.
    EXPECT_EQ(int32_t(out.values[0]), -1);

    WidgetParamDropdown w(nullptr);
    kfl_binary::ParamInfo items = Info(kfl_binary::PARAM_DROPDOWN, {2}, "Channel");
    items.items = {"All", "Red", "Grün"};
    w.SetupInfo(items);
    // The declaration's word does not choose the item: the list starts at its first.
    EXPECT_EQ(w.Combo()->currentIndex(), 0);
    // Item names are byte strings; the umlaut survives only if they are decoded as UTF-8.
    EXPECT_EQ(w.Combo()->itemText(2), QStringLiteral("Grün"));
    EXPECT_EQ(w.Label()->text(), QStringLiteral("Channel"));
    w.Combo()->setCurrentIndex(2);
    w.ApplyTo(items);
    EXPECT_EQ(items.values[0], 2u);
    EXPECT_EQ(items.items.size(), 3u);
}

TEST_F(KflParamWidgets, ColourWordsRoundTripThroughBytes)
{
    WidgetParamColorPicker w(nullptr);
    // Connected before SetupInfo, because loading a declaration emits colorChanged once even
    // though the user did nothing.
    QSignalSpy changed(w.Picker(), &kfl_widget_pal::WidgetColorPicker::colorChanged);
    kfl_binary::ParamInfo info = Info(kfl_binary::PARAM_COLOR, {F(1.0f), F(0.5f), F(0.0f), F(1.0f)}, "Tint");
    w.SetupInfo(info);
    EXPECT_EQ(w.Picker()->Caption()->text(), QStringLiteral("Tint"));
    EXPECT_EQ(changed.count(), 1);
    const TBpp32 c = w.Picker()->Color();
    // The words run blue, green, red, alpha, as do the arguments of TBpp32. Scaling truncates: 0.5
    // * 255 = 127.5 becomes 127, which is written back as 127 / 255 = 0.498.
    EXPECT_EQ(c.Word(), TBpp32(255, 127, 0, 255).Word());
    w.ApplyTo(info);
    EXPECT_EQ(AsF(info.values[0]), 1.0f);
    EXPECT_NEAR(AsF(info.values[1]), 0.498f, 0.0005);
    EXPECT_EQ(AsF(info.values[2]), 0.0f);
    EXPECT_EQ(AsF(info.values[3]), 1.0f);

    // Words beyond 0 ... 1 keep the low byte; one that is no number gives 0.
    w.SetupInfo(Info(kfl_binary::PARAM_COLOR, {F(2.0f), F(std::nanf("")), F(-1e30f), F(0.25f)}));
    // 2.0 * 255 = 510 is 0x1FE, whose low byte is 254; 0.25 * 255 = 63.75 is cut to 63.
    EXPECT_EQ(w.Picker()->Color().Word(), TBpp32(254, 0, 0, 63).Word());
}

TEST_F(KflParamWidgets, ColourTypedIntoTheCodeFieldIsWritten)
{
    WidgetParamColorPicker w(nullptr);
    w.SetupInfo(Info(kfl_binary::PARAM_COLOR, {F(0), F(0), F(0), F(1)}));
    w.show();
    // Created after SetupInfo, so the signal from loading is not counted and only typing can raise
    // it.
    QSignalSpy changed(w.Picker(), &kfl_widget_pal::WidgetColorPicker::colorChanged);
    QLineEdit* red = w.Picker()->Code()->editRed;
    // With the old text selected, the first digit replaces it instead of being added to it.
    red->selectAll();
    QTest::keyClicks(red, QStringLiteral("200"));
    // The field may report after each digit, so the number of signals is left open.
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(w.Picker()->Color().r, 200);
    kfl_binary::ParamInfo out = Info(kfl_binary::PARAM_COLOR, {0, 0, 0, 0});
    w.ApplyTo(out);
    // Red is the third word, so the typed 200 lands there as 200 / 255 = 0.784.
    EXPECT_NEAR(AsF(out.values[2]), 200 / 255.0f, 1e-6);
}

TEST_F(KflParamWidgets, PointersShareOnePositionAndDirectionWritesItsAngle)
{
    // The position is common to both widgets: only a is shown and pressed, yet b must write the
    // same words.
    WidgetParamPointer a(nullptr), b(nullptr);
    a.SetupInfo(Info(kfl_binary::PARAM_POINTER, {F(0.5f), F(0.5f)}, "Centre"));
    b.SetupInfo(Info(kfl_binary::PARAM_POINTER, {F(0.5f), F(0.5f)}, "Other"));
    EXPECT_EQ(a.Label()->text(), QStringLiteral("Centre"));
    a.resize(300, 400);
    a.show();
    // The press point is computed from the picker's size, so the window has to be up first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
    WidgetLineConcentCenter* picker = a.Picker();
    // A quarter across and three quarters down should be written as about 0.25 and 0.75; the
    // tolerance absorbs pixel rounding.
    const QPoint at(picker->width() / 4, picker->height() * 3 / 4);
    QTest::mousePress(picker, Qt::LeftButton, {}, at);
    QTest::mouseRelease(picker, Qt::LeftButton, {}, at);
    kfl_binary::ParamInfo pa = Info(kfl_binary::PARAM_POINTER, {0, 0});
    kfl_binary::ParamInfo pb = Info(kfl_binary::PARAM_POINTER, {0, 0});
    a.ApplyTo(pa);
    b.ApplyTo(pb);
    EXPECT_EQ(pa.values, pb.values);
    EXPECT_NEAR(AsF(pa.values[0]), 0.25, 0.02);
    EXPECT_NEAR(AsF(pa.values[1]), 0.75, 0.02);

    WidgetParamDirection d(nullptr);
    d.SetupInfo(Info(kfl_binary::PARAM_DIRECTION, {F(0), F(0.5f)}));
    // The two words differ here, which shows that the picker starts from the second, the initial
    // value, and not from the first.
    EXPECT_DOUBLE_EQ(d.Picker()->dir(), 0.5f);
    kfl_binary::ParamInfo out = Info(kfl_binary::PARAM_DIRECTION, {0, F(0.5f)});
    d.ApplyTo(out);
    // An untouched angle comes back bit for bit, so the words can be compared directly.
    EXPECT_EQ(out.values[0], F(0.5f));
    // A press straight below the centre points down: +pi/2 in widget coordinates.
    d.resize(200, 200);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    WidgetImageDir* dir = d.Picker();
    // Two pixels above the bottom edge keeps the press inside the widget. Since y grows downwards,
    // the angle is atan2 of a positive y and an x near 0, about 1.5708.
    const QPoint below(dir->width() / 2, dir->height() - 2);
    QTest::mousePress(dir, Qt::LeftButton, {}, below);
    QTest::mouseRelease(dir, Qt::LeftButton, {}, below);
    d.ApplyTo(out);
    EXPECT_NEAR(AsF(out.values[0]), 1.5708, 0.05);
}

} // namespace
