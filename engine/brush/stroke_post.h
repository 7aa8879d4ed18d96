// Post-processing of finished strokes: fades and ink pools that reshape the pressure profile, so that strokes
// drawn with a mouse or with even pressure still taper like ink pen lines.
#pragma once

#include <string>

namespace vesk {

class CStrokePP
{
public:
    enum TFadeFunction { FadeLinear = 0, FadeSmooth = 1 };
    enum TInkFunction { InkLinear = 0, InkDrop = 1 };

    bool enabled = false;
    double stylusMul = 1;   // pressure factor for pen input
    double fingerMul = 1;   // pressure factor for even-pressure input (mouse, finger)
    double fadeInLen = 0.5; // fractions of the stroke length
    double fadeOutLen = 0.5;
    TFadeFunction fadeFunc = FadeSmooth;
    double inkPoolInLen = 0;
    double inkPoolInAdd = 0;
    double inkPoolInRand = 0; // never stored in brush files
    double inkPoolOutLen = 0;
    double inkPoolOutAdd = 0;
    double inkPoolOutRand = 0; // never stored in brush files
    TInkFunction inkFunc = InkDrop;

    CStrokePP() = default;

    static std::string FadeFunction2Str(int f);
    static TFadeFunction Str2FadeFunction(const std::string& s);
    static std::string InkFunction2Str(int f);
    static TInkFunction Str2InkFunction(const std::string& s);

    void Clear();
    void SetMul(double stylus, double finger)
    {
        stylusMul = stylus;
        fingerMul = finger;
    }
    void SetFadeInOut(double in, double out, TFadeFunction f);
    void SetInkPool(double inLen, double inAdd, double inRand, double outLen, double outAdd, double outRand,
                    TInkFunction f);

    // The fade envelope at stroke position t (0..1), before scaling.
    double Fade(double t) const;
    // Fade(t) * x clamped to 0..1.
    double GetFade(double t, double x) const;
    // The pool shape at u (0..1).
    double Pool(double u) const;

    void SetFadeInOutPreset();
    void SetInkPoolPreset();
    void SetDrawingLetterPreset();
};

} // namespace vesk
