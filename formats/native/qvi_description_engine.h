// Between a document and the records of its XML description: what a save writes of the document's
// settings and layers, and what an open applies of the settings. Sizing the document and building its
// layers stay with the open, which checks sizes against the canvas limit first.
#pragma once

#include "formats/native/qvi_description.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;

// The document-level content of the description: size, resolution, background, times and revision,
// thumbnail size, rulers, guides, colour management switches, comic-guide presence and animation. The
// layers and the profile entries are the save's to add.
void DescribeDocumentSettings(const CDovidEngine& engine, CQVIDocumentDesc& desc);
// One layer at position n of the layer table.
void DescribeLayer(const CDovidLayer& layer, int n, CQVILayerDesc& desc);
// The thumbnail's size: the document fitted into 256 x 256 with its aspect ratio, fractions dropped.
void QVIThumbnailSize(int width, int height, int32_t& thumbWidth, int32_t& thumbHeight);

// Applies the settings that the description carries to the document: resolution, background (each
// channel only when present), creation time and revision, rulers and guides (always replaced), colour
// management, comic-guide use and animation (only when their elements are present). Size and layers are
// left alone.
void ApplyDocumentSettings(const CQVIDocumentDesc& desc, CDovidEngine& engine);

} // namespace vesk
