// The paper template of a comic frame object and the standard paper sizes, in centimetres.
#pragma once

#include <cstdint>

namespace vesk {

// The field names are the attribute names of a comic frame's template in vector-layer XML.
struct TComicTemplate
{
    double innerWidth = 21.2;
    double innerHeight = 30.0;
    double outerWidth = 25.7;
    double outerHeight = 36.4;
    double cutSize = 0.5;
    bool open = false;
    double openOffset = 0.0;

    // Each sets the four sizes of its preset and resets cutSize to 0.5, open to false and openOffset to 0.
    void SetB4();
    void SetA4();
    void SetA5();
    void SetB5();

private:
    void SetPreset(double iw, double ih, double ow, double oh);
};

// ISO A0 ... A8, then JIS B0 ... B8.
enum TPaperSize : int32_t {
    PaperA0 = 0,
    PaperA1,
    PaperA2,
    PaperA3,
    PaperA4,
    PaperA5,
    PaperA6,
    PaperA7,
    PaperA8,
    PaperB0,
    PaperB1,
    PaperB2,
    PaperB3,
    PaperB4,
    PaperB5,
    PaperB6,
    PaperB7,
    PaperB8,
};

// Portrait (width is the short side); a value outside the list gives 10 x 10 cm.
void GetPaperSizeCm(double& width, double& height, TPaperSize size);

} // namespace vesk
