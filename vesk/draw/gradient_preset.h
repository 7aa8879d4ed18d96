// The gradients the program ships as code. Each function returns a complete, closed definition under the
// display name it is given, with its current state also set as its source state.
#pragma once

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/draw/gradient.h"

namespace vesk {

class CGradMapPreset
{
public:
    static CGradMapMaker Linear3(nstring name, TBpp32 c1, TBpp32 c2, TBpp32 c3);
    static CGradMapMaker ForeBG(nstring name);
    static CGradMapMaker ForeBG2(nstring name);
    static CGradMapMaker BGFore(nstring name);
    static CGradMapMaker BGFore2(nstring name);
    static CGradMapMaker ForeTrans(nstring name);
    static CGradMapMaker TransForeTrans(nstring name);
    static CGradMapMaker TransForeTrans2(nstring name);
    static CGradMapMaker BarberPole(nstring name);
    static CGradMapMaker BarberPole2(nstring name);
    static CGradMapMaker Stripe(nstring name);
    static CGradMapMaker Stripe2(nstring name);
    static CGradMapMaker Stripe3(nstring name);
    static CGradMapMaker Stripe4(nstring name);
    static CGradMapMaker StripeB(nstring name);
    static CGradMapMaker StripeB2(nstring name);
    static CGradMapMaker StripeB3(nstring name);
    static CGradMapMaker StripeB4(nstring name);
    static CGradMapMaker Spectrum(nstring name);
    static CGradMapMaker Spectrum2(nstring name);
    static CGradMapMaker Sky(nstring name);
    static CGradMapMaker Sky2(nstring name);
    static CGradMapMaker Sky3(nstring name);
    static CGradMapMaker Sky4(nstring name);
    static CGradMapMaker Sky5(nstring name);
    static CGradMapMaker Sky6(nstring name);
    static CGradMapMaker Sky7(nstring name);
    static CGradMapMaker HeartCatch(nstring name);
    static CGradMapMaker HeartCatch2(nstring name);
    static CGradMapMaker HeartCatch3(nstring name);
    static CGradMapMaker HeartCatch4(nstring name);
    // Three random opaque colours (from NRand), dark to bright by luma.
    static CGradMapMaker Random(nstring name);
};

} // namespace vesk
