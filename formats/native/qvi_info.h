// A summary of a native description, read without building a document: canvas size, resolution, number
// of layers, the comic frame templates of its vector layers and its comic page guide. Used by the
// brush-gallery import and the comic project's pages.
#pragma once

#include "engine/base/comic_guide.h"
#include "engine/base/comic_template.h"
#include "vesk/core/base.h"

namespace vesk {

class CQVIDocumentInfo
{
public:
    int width = 1;
    int height = 1;
    int dpi = 600;
    int layerCount = 0;
    // Comic frame objects met in vector layers, and the template of the last one.
    int comicTemplateCount = 0;
    TComicTemplate comicTemplate;
    // Read from "ComicGuide" with its in-use flag set; a file without one leaves it as it was.
    CDovidComicGuide comicGuide;

    CQVIDocumentInfo() = default;

    // The numbers back to their initial values; the template and the guide are kept.
    void Clear();
    // True for any well-formed description with a "Qvidesk" root. Size attributes are read as their
    // leading decimal number (an absent one gives 0).
    bool Open(const nstring& xmlPath);
    // The same from a description in memory.
    bool OpenText(const char* text, size_t length);
};

} // namespace vesk
