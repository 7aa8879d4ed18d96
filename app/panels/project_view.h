// A comic project: an ordered book of page documents kept in the folder of the project file, with the
// book-wide settings (first page number, reading direction, page-number settings, the comic guide new
// pages get). The model writes and reads the ".qvps" XML project file, refreshes each page's summary from
// its document, answers which pages face each other, and is also the project panel's model (drawing and
// pointer input). UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/comic_guide.h"
#include "engine/base/comic_template.h"
#include "vesk/core/base.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"

class QPainter;
class QScrollBar;

namespace vesk {

class CImageView;

// The page-number settings of a project.
class CDovidNombreInfo
{
public:
    // -1 none, 0 centre, 1 outside, 2 inside, 3 hidden in the binding margin at mid-height.
    int32_t position = 0;
    int32_t adjustX = 0; // shift toward the binding
    int32_t adjustY = 0;
    nstring font;       // empty: the first font of the text tool's list
    double size = 14.0; // points
    bool edgeEnabled = false;
    int32_t edgePixel = 2;

    void Init() { *this = CDovidNombreInfo(); }
};

class CDovidPage
{
public:
    nstring fileName; // relative to the project folder; empty: the page has no document
    NRECT panelRect;  // where the panel last drew the thumbnail
    CImage32 panelThumb;
    CImage32 sourceThumb;
    int32_t canvasWidth = 1;
    int32_t canvasHeight = 1;
    int32_t dpi = 600;
    bool spread = false;
    bool nombreDisabled = false;
    int32_t nombrePos = -1; // -1 takes the project's position
    int32_t nombreAdjustX = 0;
    int32_t nombreAdjustY = 0;
    bool hasComicFrame = false;
    TComicTemplate frameTemplate;
    CDovidComicGuide comicGuide;
    // The named document was not found at the last refresh; the name is kept (the drive may come back).
    bool missing = false;

    CDovidPage();
    CDovidPage(const CDovidPage& other) = default;
    // Every field, images included.
    CDovidPage& operator=(const CDovidPage& other);
    void Copy(const CDovidPage& other) { *this = other; }

    // Back to the defaults, keeping the source thumbnail, panel rectangle, frame template and guide.
    void Clear();
    void ResetNombreAdjust() { nombreAdjustX = nombreAdjustY = 0; }
    bool Exists() const { return !fileName.empty(); }
};

// Out-record of a press; nothing in it is used yet.
struct CDovidProjectViewEvent
{
};

class CDovidProjectView
{
public:
    // Which step of Save fails on purpose (tests only); a CSafeSave step.
    static int failSaveAt;

    CDovidProjectView();
    ~CDovidProjectView();
    CDovidProjectView(const CDovidProjectView&) = delete;
    CDovidProjectView& operator=(const CDovidProjectView&) = delete;

    // Project path, comic guide and current page are kept.
    void InitProject();
    void InitNombre() { nombreInfo.Init(); }
    // Replaces every page by n default pages.
    void SetPageNum(int n);
    void SetPageBegin(int n) { begin = n; }
    void SetPageDir(int n) { dir = n; }
    void SetNombre(bool on) { nombre = on; }
    void Close() { pages.clear(); }
    bool IsClosed() const { return pages.empty(); }
    int PageCount() const { return int(pages.size()); }

    CDovidPage* Page(int i);
    const CDovidPage* Page(int i) const;
    CDovidPage* Page() { return Page(currentPage); }
    // The first page whose PagePath is path exactly (case-sensitive); index is untouched when none is.
    CDovidPage* Page(const nstring& path, int* index);
    const CDovidPage* Page(const nstring& path, int* index) const;
    bool PageIncluded(const nstring& path) const { return Page(path, nullptr) != nullptr; }
    int PageIndex(const nstring& path) const;
    // The project folder with "/" and the page's file name; empty out of range.
    nstring PagePath(int i) const;
    nstring PagePath() const { return PagePath(currentPage); }

    int ProjectPixelWidth() const;
    int ProjectPixelHeight() const;

    void Insert(int index, int count);
    void Insert(int count) { Insert(currentPage, count); }
    // Never removes the last page; the current page is clamped afterwards.
    void Remove(int index, int count);
    void Remove(int count) { Remove(currentPage, count); }
    void ResetAllNombre();

    // Rows of facing pages, by the parity of begin.
    int LayerPos(int i) const;
    int LayerNum() const;
    int NeighborIndex(int i) const;
    // 1 for a left-hand page, 0 for a right-hand one.
    int Side(int i) const;
    bool IsSinglePage(int i) const { return NeighborIndex(i) == -1; }
    bool SpreadLayer(int i) const;
    // At most one flagged page per row (the lower), never a flagged lone page.
    void UpdateSpreadPage();

    // Through a safe save: the previous file survives any failure. False when nothing was written.
    bool Save();
    // Replaces the project only when the file parsed and has "Project"; *changed is set when a page file
    // was missing. Notes on ignored or malformed content go to warnings.
    bool Open(const nstring& path, bool* changed);
    const std::vector<std::string>& Warnings() const { return warnings; }

    // Page summaries from their documents.
    void UpdateThumbnail(int i, bool* changed);
    void UpdateThumbnail(bool* changed);
    void SetThumbnail(CDovidPage* page, const CImage32* image);

    // A page file name is used only when it stays inside the project folder and names a page document.
    static bool IsPageFileName(const nstring& name);

    // Model.
    int32_t begin = 1;
    int32_t dir = 0; // 0 right to left, else left to right
    bool nombre = true;
    std::vector<CDovidPage> pages;
    nstring projectPath;
    int32_t currentPage = 0;
    double width = 1024.0;
    double height = 1024.0;
    int32_t unitX = 0; // 0 pixels, 1 cm, 2 inches
    int32_t unitY = 0;
    int32_t dpi = 600;
    int32_t type = -1;
    CDovidComicGuide comicGuide;
    std::string ext = "qvz";
    CDovidNombreInfo nombreInfo;

    // Panel. Positions are widget pixels of the host.
    void Initialize(QScrollBar* bar, int offset)
    {
        scrollBar = bar;
        displayOffset = offset;
    }
    void SetH(int n) { h = n; }
    int BarPos() const;
    void OnResize(QPainter* painter, int width, int height);
    void UpdateView(QPainter* painter);
    // The picture drawn for page i: its thumbnail, or a checkerboard of the project's proportions for a
    // page without a document; framed.
    void GetPageThumb(int i, CImage32* out);
    // The panel thumbnails again from the stored ones (after h changed).
    void UpdateThumb();
    int OnMouseDown(QPainter* painter, int x, int y, int button, CDovidProjectViewEvent* event);
    int OnMouseMove(int x, int y);
    // *changed: the pages were reordered, so the host saves the project.
    int OnMouseUp(QPainter* painter, int x, int y, int button, bool* changed);
    // The page under the pointer, or -1.
    int OnDoubleClick(QPainter* painter);
    void ResetMousePos();
    const CImageView& View() const { return *view; }
    bool ScrollDrag() const { return scrollDrag; }

    int32_t h = 70; // row height before magnification
    double inputScale = 1.0;
    QScrollBar* scrollBar = nullptr; // the host's
    int32_t displayOffset = 0;
    bool buttonDown = false;
    int32_t mouseX = -1;
    int32_t mouseY = -1;
    bool dragging = false;
    int32_t pressedPage = -1;
    bool doubleClicked = false;
    int32_t hoverPage = -1;

private:
    // The document text of Save.
    std::string Print() const;

    std::vector<std::string> warnings;
    bool scrollDrag = false;
    std::unique_ptr<CImageView> view;
};

} // namespace vesk
