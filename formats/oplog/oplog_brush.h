// The codes of the brush parameters that a stroke event of the operation log records when they changed
// since the previous stroke (CTimelapseOpLog::CollectBrushParamChanges). The quoted words are the
// attributes under which brush files keep the same value.
#pragma once

#include <cstdint>

namespace vesk::timelapse {

// clang-format off
#define VESK_BRUSH_PARAMS(X) \
    X(0, Size)                  /* "curR" */ \
    X(1, Opacity)               /* "alpha" */ \
    X(2, Seed)                  /* the stroke engine's random seed, recorded at every stroke */ \
    X(3, MinSize)               /* "minR" */ \
    X(4, StrokeOpacity)         /* "uOpacity" of the first stroke layer */ \
    X(5, OpacityByInterval)     /* "uOpacityByInterval" */ \
    X(6, Blend)                 /* "blend" */ \
    X(7, Color)                 /* the drawing colour */ \
    X(8, MixColor)              /* "uStrokeMix" */ \
    X(9, PressureExponent)      /* "control" */ \
    X(10, Correction)           /* "correction" */ \
    X(11, PressureMul)          /* the first stroke layer's pen-pressure factor */ \
    X(12, SizeControl)          /* "uSizeControl" */ \
    X(13, OpacityControl)       /* "uOpacityControl" */ \
    X(14, PostProcess)          /* "pp" */ \
    X(15, PPStylusMul)          /* "ppStylusMul" */ \
    X(16, PPFingerMul)          /* "ppFingerMul" */ \
    X(17, PPFadeInLen)          /* "ppFadeInLen" */ \
    X(18, PPFadeOutLen)         /* "ppFadeOutLen" */ \
    X(19, PPFadeFunc)           /* "ppFadeFunc" */ \
    X(20, PPInkPoolInLen)       /* "ppInkPoolInLen" */ \
    X(21, PPInkPoolOutLen)      /* "ppInkPoolOutLen" */ \
    X(22, PPInkPoolInAdd)       /* "ppInkPoolInAdd" */ \
    X(23, PPInkPoolOutAdd)      /* "ppInkPoolOutAdd" */ \
    X(24, PPInkFunc)            /* "ppInkFunc" */ \
    X(25, Dest)                 /* "uDest" */ \
    X(26, Eraser)               /* "uEraser", or the eraser kind of the older brushes */ \
    X(27, EraseThrough)         /* "uEraseThrough" */ \
    X(28, TriLinear)            /* "uTriLinear" */ \
    X(29, Interval)             /* "uInterval" */ \
    X(30, AA)                   /* "uAA" */ \
    X(31, AASoftness)           /* "uAASoftness" */ \
    X(32, PrioritizeAA)         /* "uPrioritizeAA" */ \
    X(33, WcMix)                /* "uWcMix" */ \
    X(34, WcWater)              /* "uWcWater" */ \
    X(35, WcExt)                /* "uWcExt" */ \
    X(36, TipAsset)             /* the first tip's type and image */ \
    X(37, TipOpacity)           /* "uOpacity" of the first tip */ \
    X(38, TipRotType)           /* "uRotType" */ \
    X(39, TipRotDeg)            /* "uRotDeg" */ \
    X(40, TipRotRandom)         /* "uRotRandomPer" */ \
    X(41, TipSoftEdge)          /* "uSoftEdge" */ \
    X(42, TipSoftEdgeHardness)  /* "uSoftEdgeHardness" */ \
    X(43, TextureAsset)         /* the texture image and its settings */ \
    X(44, TextureEffectControl) /* "uTextureEffectControl" */ \
    X(45, TextureRandomOfs)     /* "uTextureRandomOfs" */ \
    X(46, Scatter)              /* "uScatterEnabled" */ \
    X(47, ScatterTimes)         /* "uScatterTimes" */ \
    X(48, ScatterSizePer)       /* "uScatterSizePer" */ \
    X(49, ScatterRandomPer)     /* "uScatterRandomPer" */ \
    X(50, ScatterSpread)        /* "uScatterSpread" */ \
    X(51, Liquify0)             /* the liquify brush's four values */ \
    X(52, Liquify1) \
    X(53, Liquify2) \
    X(54, Liquify3) \
    X(55, LiquifyFlag) \
    X(56, OldTextureApply)      /* "uOldTextureApply" */ \
    X(57, GammaSize) \
    X(58, GammaOpacity) \
    X(59, Interpolation)        /* 0 the tool setting, 1 straight segments, 2 curves */
// clang-format on

enum BrushParamType : uint8_t {
#define VESK_BRUSH_PARAM_ENUM(code, name) k##name = code,
    VESK_BRUSH_PARAMS(VESK_BRUSH_PARAM_ENUM)
#undef VESK_BRUSH_PARAM_ENUM
};

inline constexpr int kBrushParamCount = 60;

// The value tags of a recorded parameter: the alternative of CTimelapseOpLog::BrushParamChange::value
// plus one.
enum BrushParamTag : uint8_t {
    kTagDouble = 1,
    kTagUInt64 = 2,
    kTagBool = 3,
    kTagInt32 = 4,
    kTagUInt32 = 5,
    kTagInputControl = 6,
    kTagTipAsset = 7,
    kTagTextureAsset = 8,
};

} // namespace vesk::timelapse
