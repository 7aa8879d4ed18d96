// Commands that change the pixel kind of the selected layers (and of every layer inside a selected
// folder): to one bit, to 8-bit grey density, to colour, to 8 or 16 bits per channel, and to the smallest
// kind that still holds the pixels. Hidden, locked and masking layers are never converted, nor layers that
// already are of the target kind.
//
// Each ends a pending liquify edit, records whole-layer snapshots of the layers it converts as one undo
// step and converts them bottom first. True when layers were converted; false, with the document
// untouched, when there was nothing to convert or the snapshots could not be recorded. The long forms
// also report the milliseconds spent recording (set whenever there is something to convert) and
// converting (set only when layers were converted), for the developers' benchmark log.
#pragma once

#include <cstdint>

namespace vesk {

class CDovidEvent;

bool EventLayerConvertMono(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs);
bool EventLayerConvertMono(CDovidEvent* event);
// applyColour matters for one-bit sources: set pixels take 255 minus the luma of the layer colour, which
// becomes opaque black; otherwise they take full density. The menu passes false.
bool EventLayerConvertDensity(CDovidEvent* event, bool applyColour, uint64_t& undoMs, uint64_t& convertMs);
bool EventLayerConvertDensity(CDovidEvent* event, bool applyColour);
// 32-bit colour in a document of 8 bits per channel, 64-bit in one of 16; text layers are rasterised.
bool EventLayerConvertARGB(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs);
bool EventLayerConvertARGB(CDovidEvent* event);
// 64-bit colour layers to 32-bit, and 32-bit ones to 64-bit.
bool EventLayerConvertLC8(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs);
bool EventLayerConvertLC8(CDovidEvent* event);
bool EventLayerConvertLC16(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs);
bool EventLayerConvertLC16(CDovidEvent* event);
// 32-bit layers whose pixels fit a one-bit or 8-bit layer, and 8-bit ones that fit one bit.
bool EventLayerConvertOpt(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs);
bool EventLayerConvertOpt(CDovidEvent* event);

// Whether the conversion has something to convert; false while a floating transform is under way.
bool CanEventLayerConvertMono(CDovidEvent* event);
bool CanEventLayerConvertDensity(CDovidEvent* event);
bool CanEventLayerConvertARGB(CDovidEvent* event);
bool CanEventLayerConvertLC8(CDovidEvent* event);
bool CanEventLayerConvertLC16(CDovidEvent* event);

} // namespace vesk
