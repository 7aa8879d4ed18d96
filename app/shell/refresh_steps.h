// The refresh dispatcher's plan: which user-interface parts a set of refresh flags brings up to date, in
// the fixed order the main window runs them. Engine operations return the flags; the main window turns
// them into these steps and runs each against the active canvas and the registered panels.
#pragma once

#include <cstdint>
#include <vector>

// dovidUpdate calls since start; only the debug line shows it.
extern uint32_t gDovidUpdateCount;

// The steps, in the order they can occur.
#define VESK_REFRESH_STEPS(X)                                                                                \
    X(CanvasCheckRepaint) /* always, with an active canvas */                                                \
    X(CanvasUpdate)       /* CHILD */                                                                        \
    X(CanvasResize)       /* CHILD_R */                                                                      \
    X(CanvasScrollBar)    /* CHILD_SCROLL */                                                                 \
    X(LayerListView)      /* LAYER */                                                                        \
    X(LayerListResize)    /* LAYER_R */                                                                      \
    X(NaviView)           /* NAVI */                                                                         \
    X(NaviResize)         /* NAVI_R */                                                                       \
    X(AlignCanvasUpdate)  /* ALIGN, with an active canvas */                                                 \
    X(AlignSnapButton)    /* ALIGN */                                                                        \
    X(ColorView)          /* COLOR */                                                                        \
    X(ColorSpoit)         /* COLOR_CHANGE */                                                                 \
    X(OpenBelongFolder)   /* LAYERACTIVE, with an active canvas */                                           \
    X(LayerListActive)    /* LAYERACTIVE: re-layout and the active layer centred */                          \
    X(LayerPanelActive)   /* LAYERACTIVE */                                                                  \
    X(LayerBottomActive)  /* LAYERACTIVE */                                                                  \
    X(BrushPreviewView)   /* BRUSHCONTROL */                                                                 \
    X(BrushControlUpdate) /* BRUSHCONTROL */                                                                 \
    X(BrushPreviewReload) /* BRUSHCONTROLFIXED */                                                            \
    X(BrushControlReload) /* BRUSHCONTROLFIXED */                                                            \
    X(BrushPreviewBrush)  /* BRUSHLIST */                                                                    \
    X(BrushListThumb)     /* BRUSHLIST */                                                                    \
    X(OnionPlayCache)     /* ONIONPLAY */                                                                    \
    X(LayerPanel)         /* always */                                                                       \
    X(LayerBottom)        /* always */                                                                       \
    X(UndoRedo)           /* always */                                                                       \
    X(ToolBarControls)    /* always */

enum class TRefreshStep : int {
#define VESK_REFRESH_STEP_ENUM(name) name,
    VESK_REFRESH_STEPS(VESK_REFRESH_STEP_ENUM)
#undef VESK_REFRESH_STEP_ENUM
};

// The steps of the flags; without an active canvas the canvas steps and the active-layer steps are left
// out.
std::vector<TRefreshStep> NRefreshSteps(int flags, bool activeCanvas);
const char* NRefreshStepName(TRefreshStep step);
