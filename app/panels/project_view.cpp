// The comic project model: pages, spread rules, the project file and the page summaries.
#include "app/panels/project_view.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include <tinyxml.h>

#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "formats/native/qvi_attrs_internal.h"
#include "formats/native/qvi_comic_guide.h"
#include "formats/native/qvi_info.h"
#include "formats/native/qvi_info_thumb.h"
#include "formats/native/qvi_xml.h"
#include "formats/native/qvp_file.h"
#include "formats/native/safe_save.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagestore/qvz_check.h"
#include "vesk/core/file.h"
#include "vesk/core/numbers.h"
#include "vesk/core/path.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image_view.h"
#include "vesk/transform/resample.h"

namespace vesk {

using namespace qvi_xml;

namespace {

// A project file is a few hundred bytes a page; anything near this is not one.
constexpr int64_t kMaxProjectBytes = int64_t(64) << 20;

bool EndsWith(const nstring& text, const nstring& tail)
{
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first malformed number of the element ends it; an absent or empty attribute keeps the field.
void ReadInt(CAttrs& a, const char* name, int32_t& field)
{
    if (a.Present(name)) field = a.Int(name, field);
}
void ReadReal(CAttrs& a, const char* name, double& field)
{
    if (a.Present(name)) field = a.Real(name, field);
}
void ReadBool(CAttrs& a, const char* name, bool& field)
{
    if (a.Present(name)) field = a.True(name);
}

} // namespace

// Shared by every project: Save hands it to CSafeSave as the step to fail at, and kStepNone asks
// for no failure.
int CDovidProjectView::failSaveAt = CSafeSave::kStepNone;

CDovidPage::CDovidPage()
{
    panelThumb.Resize(1, 1);
}

// The members are listed by hand because the images go through Copy; a field added to the page
// must be added here too, or assigned pages lose it.
CDovidPage& CDovidPage::operator=(const CDovidPage& o)
{
    if (this == &o) return *this;
    fileName = o.fileName;
    panelRect = o.panelRect;
    panelThumb.Copy(o.panelThumb);
    sourceThumb.Copy(o.sourceThumb);
    canvasWidth = o.canvasWidth;
    canvasHeight = o.canvasHeight;
    dpi = o.dpi;
    spread = o.spread;
    nombreDisabled = o.nombreDisabled;
    nombrePos = o.nombrePos;
    nombreAdjustX = o.nombreAdjustX;
    nombreAdjustY = o.nombreAdjustY;
    hasComicFrame = o.hasComicFrame;
    frameTemplate = o.frameTemplate;
    comicGuide = o.comicGuide;
    missing = o.missing;
    return *this;
}

void CDovidPage::Clear()
{
    fileName.clear();
    panelThumb.Resize(1, 1);
    spread = nombreDisabled = hasComicFrame = missing = false;
    canvasWidth = canvasHeight = 1;
    dpi = 600;
    // -1 is the unset value, which Print leaves out of the file.
    nombrePos = -1;
    ResetNombreAdjust();
}

CDovidProjectView::CDovidProjectView() : view(std::make_unique<CImageView>())
{
    InitProject();
}

CDovidProjectView::~CDovidProjectView() = default;

void CDovidProjectView::InitProject()
{
    width = height = 1024.0;
    // Unit 0 is taken as pixels by ToPixel, so a new project is 1024 x 1024 pixels at whatever
    // dpi.
    unitX = unitY = 0;
    dpi = 600;
    type = -1;
    begin = 1;
    dir = 0;
    nombre = true;
    pages.clear();
    ext = "qvz";
    scrollDrag = false;
    InitNombre();
}

void CDovidProjectView::SetPageNum(int n)
{
    // Cleared first so that every page is a new one; resize alone would keep the old pages at the
    // front.
    pages.clear();
    pages.resize(size_t(std::max(0, n)));
}

// An index out of range, -1 included, gives null, so results of NeighborIndex can be passed in
// directly. The pointer goes into the page vector and must not be held across Insert, Remove,
// SetPageNum or Open.
CDovidPage* CDovidProjectView::Page(int i)
{
    return i >= 0 && i < PageCount() ? &pages[size_t(i)] : nullptr;
}

const CDovidPage* CDovidProjectView::Page(int i) const
{
    return i >= 0 && i < PageCount() ? &pages[size_t(i)] : nullptr;
}

// Compares whole paths exactly, letter case included, and returns the first match. *index is
// written only on a match, which PageIndex relies on to return its initial -1.
const CDovidPage* CDovidProjectView::Page(const nstring& path, int* index) const
{
    for (int i = 0; i < PageCount(); ++i) {
        if (PagePath(i) == path) {
            if (index) *index = i;
            return &pages[size_t(i)];
        }
    }
    return nullptr;
}

CDovidPage* CDovidProjectView::Page(const nstring& path, int* index)
{
    // The cast only removes the const added for the call, as the object itself is not const here.
    return const_cast<CDovidPage*>(static_cast<const CDovidProjectView*>(this)->Page(path, index));
}

int CDovidProjectView::PageIndex(const nstring& path) const
{
    int index = -1;
    Page(path, &index);
    return index;
}

nstring CDovidProjectView::PagePath(int i) const
{
    const CDovidPage* p = Page(i);
    // Built from the project's folder on each call, so pages follow when projectPath changes. No
    // separator is added, so GetFileFolder has to supply it.
    return p ? GetFileFolder(projectPath) + p->fileName : nstring();
}

namespace {

int ToPixel(double v, int unit, int dpi)
{
    // Unit 2 is inches, 1 is centimetres and any other value is pixels already; dpi matters only
    // for the first two.
    const double px = unit == 2 ? Inch2Pixel(v, dpi) : unit == 1 ? Cm2Pixel(v, dpi) : v;
    return Truncate(px);
}

} // namespace

int CDovidProjectView::ProjectPixelWidth() const
{
    return ToPixel(width, unitX, dpi);
}

int CDovidProjectView::ProjectPixelHeight() const
{
    return ToPixel(height, unitY, dpi);
}

void CDovidProjectView::Insert(int index, int count)
{
    // An index equal to the page count is allowed and appends.
    if (count <= 0 || index < 0 || index > PageCount()) return;
    pages.insert(pages.begin() + index, size_t(count), CDovidPage());
}

void CDovidProjectView::Remove(int index, int count)
{
    if (index >= 0) {
        for (int k = 0; k < count; ++k) {
            // One page is always left: removing 3 from index 0 of a 3-page project erases two and
            // keeps the last.
            if (pages.size() < 2) break;
            // The index stays the same because the following pages move down after each erase.
            // Once it passes the end, the remaining rounds do nothing.
            if (index < PageCount()) pages.erase(pages.begin() + index);
        }
    }
    // Brings the current page back into the shorter list; an empty list makes it -1.
    currentPage = std::min(currentPage, PageCount() - 1);
}

void CDovidProjectView::ResetAllNombre()
{
    for (CDovidPage& p : pages) {
        p.nombrePos = -1;
        p.ResetNombreAdjust();
    }
}

int CDovidProjectView::LayerPos(int i) const
{
    if (i < 0 || i >= PageCount()) return -1;
    // Rows hold two facing pages, and an odd begin leaves the first page alone. With begin 1,
    // pages 0, 1, 2, 3 fall in rows 0, 1, 1, 2; with begin 0, in rows 0, 0, 1, 1.
    return (i + (begin & 1)) / 2;
}

int CDovidProjectView::LayerNum() const
{
    const int n = PageCount();
    // An odd count or an odd begin adds one half-filled row, and both together still add only one:
    // with begin 1, 4 pages take 3 rows and so do 5. With an odd begin, an empty project counts 1.
    return n / 2 + ((n & 1) || (begin & 1) ? 1 : 0);
}

int CDovidProjectView::NeighborIndex(int i) const
{
    if (i < 0 || i >= PageCount()) return -1;
    const int row = LayerPos(i);
    // LayerPos gives -1 outside the list and row is at least 0 here, so neither end of the list
    // can match by accident. With begin 1 and 4 pages, 1 and 2 face each other while 0 and 3 have
    // no neighbour.
    if (LayerPos(i - 1) == row) return i - 1;
    if (LayerPos(i + 1) == row) return i + 1;
    return -1;
}

int CDovidProjectView::Side(int i) const
{
    // The side follows the parity of the printed number begin + i, and a nonzero dir swaps the two
    // sides. With begin 1 and dir 0, page 0 gives 1 and page 1 gives 0. A negative number counts
    // as even.
    const int s = begin + i;
    const bool odd = s >= 0 && (s & 1);
    return dir == 0 ? (odd ? 1 : 0) : (odd ? 0 : 1);
}

bool CDovidProjectView::SpreadLayer(int i) const
{
    const CDovidPage* p = Page(i);
    if (p == nullptr) return false;
    if (p->spread) return true;
    // Only one page of a pair carries the flag, so the facing one has to be asked as well.
    const CDovidPage* facing = Page(NeighborIndex(i));
    return facing && facing->spread;
}

// Restores the rule that a row has at most one spread flag and a page without a neighbour has
// none. Pages are taken in order, so when both of a pair are set the earlier keeps the flag and
// clears the later one before the loop reaches it. Pairing depends on begin and on the page
// positions, so a change to either calls for another run.
void CDovidProjectView::UpdateSpreadPage()
{
    for (int i = 0; i < PageCount(); ++i) {
        if (!pages[size_t(i)].spread) continue;
        const int j = NeighborIndex(i);
        if (j < 0)
            pages[size_t(i)].spread = false;
        else
            pages[size_t(j)].spread = false;
    }
}

bool CDovidProjectView::IsPageFileName(const nstring& name)
{
    if (name.empty() || !IsPlainFileName(name)) return false;
    // Lowered so that P01.QVZ passes as well as p01.qvz.
    const nstring lower = GetLower(name);
    return EndsWith(lower, L".qvp") || EndsWith(lower, L".qvz");
}

std::string CDovidProjectView::Print() const
{
    TiXmlDocument xml;
    xml.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = AddChild(xml, "Project");
    SetInt(*root, "begin", begin);
    SetInt(*root, "dir", dir);
    SetBool(*root, "nombre", nombre);
    if (dpi != 600) SetInt(*root, "dpi", dpi);
    SetInt(*root, "type", type);
    SetReal(*root, "width", width);
    SetReal(*root, "height", height);
    SetInt(*root, "unitx", unitX);
    SetInt(*root, "unity", unitY);
    SaveQVIComicGuide(comicGuide, *AddChild(*root, "ComicGuide"));
    root->SetAttribute("ext", ext.c_str());
    root->SetAttribute("nombreFont", nstring_to_utf8(nombreInfo.font).c_str());
    SetInt(*root, "nombrePos", nombreInfo.position);
    SetReal(*root, "nombreSize", nombreInfo.size);
    SetInt(*root, "nombreAdjustX", nombreInfo.adjustX);
    SetInt(*root, "nombreAdjustY", nombreInfo.adjustY);
    SetBool(*root, "nombreEdgeEnabled", nombreInfo.edgeEnabled);
    SetInt(*root, "nombreEdgePixel", nombreInfo.edgePixel);
    for (const CDovidPage& p : pages) {
        TiXmlElement* e = AddChild(*root, "Page");
        e->SetAttribute("filename", nstring_to_utf8(p.fileName).c_str());
        // Page attributes are written only when they differ from the default. Open adds a new page
        // and leaves a field alone when its attribute is absent, so each value skipped here must
        // equal that field's value in a new page.
        if (p.spread) SetBool(*e, "spread", true);
        if (p.nombrePos != -1) SetInt(*e, "nombrePos", p.nombrePos);
        if (p.nombreAdjustX != 0) SetInt(*e, "nombreAdjustX", p.nombreAdjustX);
        if (p.nombreAdjustY != 0) SetInt(*e, "nombreAdjustY", p.nombreAdjustY);
        if (p.nombreDisabled) SetBool(*e, "nombreDisabled", true);
    }
    TiXmlPrinter printer;
    xml.Accept(&printer);
    return printer.Str();
}

bool CDovidProjectView::Save()
{
    // A project that has not been given a path cannot be saved.
    if (projectPath.empty()) return false;
    const std::string text = Print();
    CSafeSave save;
    save.failAt = CSafeSave::TStep(failSaveAt);
    if (!save.Begin(projectPath)) return false;
    FILE* f = NFOpen(save.Temp(), L"wb");
    bool written = f != nullptr;
    if (f != nullptr) {
        written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose stands first so that the file is closed even after a short write, and its result
        // counts because buffered data may only fail when flushed. The file must be closed before
        // Commit.
        written = std::fclose(f) == 0 && written;
    }
    if (save.failAt == CSafeSave::kStepWrite) written = false;
    // Called after a failed write too, so that CSafeSave learns of the failure and can finish
    // accordingly.
    return save.Commit(written);
}

bool CDovidProjectView::Open(const nstring& path, bool* changed)
{
    bool unused = false;
    // A caller that passes null gets a local flag, so the code below can write through the pointer
    // without testing it.
    if (changed == nullptr) changed = &unused;
    *changed = false;
    if (!IsFileExists(path)) return false;
    TiXmlDocument xml;
    std::string error;
    if (!LoadQVIXmlFile(path, xml, &error, kMaxProjectBytes)) return false;
    TiXmlElement* root = xml.FirstChildElement("Project");
    if (root == nullptr) return false;

    // From here nothing fails: the file replaces the project.
    warnings.clear();
    pages.clear();
    if (TiXmlElement* guide = root->FirstChildElement("ComicGuide")) {
        comicGuide.inUse = true;
        OpenQVIComicGuide(comicGuide, guide, &warnings);
    }
    // New pages are named with this suffix: anything but the two page kinds could name a file of another
    // kind or a path outside the folder.
    std::string extText = Attribute(root, "ext");
    // The cast is needed because tolower is undefined for a negative char, which bytes of
    // non-ASCII text can be.
    for (char& c : extText)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extText == "qvz" || extText == "qvp")
        ext = extText;
    else if (!extText.empty())
        warnings.push_back("\"Project\": the page suffix \"" + extText.substr(0, 32) +
                           "\" is not a page document's; \"" + ext + "\" is kept");
    {
        CAttrs a(*root, &warnings);
        ReadInt(a, "begin", begin);
        ReadInt(a, "dir", dir);
        ReadBool(a, "nombre", nombre);
        ReadReal(a, "width", width);
        ReadReal(a, "height", height);
        ReadInt(a, "unitx", unitX);
        ReadInt(a, "unity", unitY);
        if (a.Present("dpi")) {
            // Read as a real number and then cut to an integer, so a fractional dpi in the file is
            // accepted.
            double d = dpi;
            ReadReal(a, "dpi", d);
            dpi = Truncate(d);
        }
        ReadInt(a, "type", type);
        if (a.Present("nombreFont")) nombreInfo.font = utf8_to_nstring(a.Text("nombreFont"));
        ReadInt(a, "nombrePos", nombreInfo.position);
        ReadReal(a, "nombreSize", nombreInfo.size);
        ReadInt(a, "nombreAdjustX", nombreInfo.adjustX);
        ReadInt(a, "nombreAdjustY", nombreInfo.adjustY);
        ReadBool(a, "nombreEdgeEnabled", nombreInfo.edgeEnabled);
        ReadInt(a, "nombreEdgePixel", nombreInfo.edgePixel);
    }
    for (TiXmlElement* e = root->FirstChildElement("Page"); e; e = e->NextSiblingElement("Page")) {
        // The page is added before its name is checked, so a rejected name leaves an empty page in
        // its place. Dropping it would shift the later pages and change which ones face each
        // other.
        CDovidPage& p = pages.emplace_back();
        const nstring name = utf8_to_nstring(Attribute(e, "filename"));
        if (name.empty() || IsPageFileName(name)) {
            p.fileName = name;
        } else {
            warnings.push_back("\"Page\" " + std::to_string(pages.size() - 1) + ": the file name \"" +
                               nstring_to_utf8(name).substr(0, 64) +
                               "\" leaves the project folder or is not a page document; the page is empty");
        }
        CAttrs a(*e, &warnings);
        ReadBool(a, "spread", p.spread);
        ReadInt(a, "nombrePos", p.nombrePos);
        ReadInt(a, "nombreAdjustX", p.nombreAdjustX);
        ReadInt(a, "nombreAdjustY", p.nombreAdjustY);
        ReadBool(a, "nombreDisabled", p.nombreDisabled);
    }
    // Set before the summaries are read, because PagePath takes the folder from it.
    projectPath = path;
    currentPage = pages.empty() ? -1 : 0;
    // The project is already loaded at this point, so an exception from a page document becomes a
    // warning and Open still succeeds; pages after the failing one stay without a new summary.
    try {
        UpdateThumbnail(changed);
    } catch (const std::exception& ex) {
        warnings.push_back(std::string("reading the page summaries stopped: ") + ex.what());
    }
    return true;
}

void CDovidProjectView::SetThumbnail(CDovidPage* page, const CImage32* image)
{
    if (page == nullptr || image == nullptr) return;
    page->sourceThumb.Copy(*image);
    // The thumbnail fits a square of 92 percent of the scaled row height: a scaled height of 100
    // gives a box of 92.
    const int b = int(CDovid::MagInt(h) * 0.92);
    const NRECT fit = FitRect(b, b, image->Width(), image->Height());
    // A very long, thin image could have its short side come out as 0, so each side is held to at
    // least 1.
    const int w = std::max(1, fit.width), ht = std::max(1, fit.height);
    if (page->panelThumb.Resize(w, ht)) Resample(&page->panelThumb, image, 0, 0, w, ht, StretchAverage);
}

void CDovidProjectView::UpdateThumbnail(int i, bool* changed)
{
    (void)changed;
    CDovidPage* p = Page(i);
    if (p == nullptr || !p->Exists()) return;
    // Cleared before the checks, so a file that has come back loses the mark; only the existence
    // test below sets it again.
    p->missing = false;
    // A name set by a caller is held to the same rule as one read from the file.
    if (!IsPageFileName(p->fileName)) return;
    const nstring path = PagePath(i);
    const nstring fileExt = GetFileExtLower(path);
    if (!IsFileExists(path)) {
        // The name stays: a page on an unmounted drive must come back when the drive does.
        p->missing = true;
        return;
    }
    CImage32 thumb;
    int w = 0, ht = 0;
    if (fileExt == L".qvp") {
        // The thumbnail and the document information are read separately, so one can fail and the
        // other still be used. A failed read leaves the page's earlier values in place.
        if (qvpthumb::OpenQVPThumb(&thumb, path, &w, &ht)) {
            SetThumbnail(p, &thumb);
            p->canvasWidth = w;
            p->canvasHeight = ht;
        }
        CQVIDocumentInfo info;
        if (CDovidFileQVP::OpenDocumentInfo(path, &info)) {
            // The page counts as having a comic frame only with exactly one template; none or
            // several give false.
            p->hasComicFrame = info.comicTemplateCount == 1;
            p->frameTemplate = info.comicTemplate;
            p->comicGuide = info.comicGuide;
            p->dpi = info.dpi;
        }
    } else if (fileExt == L".qvz") {
        if (OpenPXVThumb(thumb, path, w, ht)) {
            SetThumbnail(p, &thumb);
            p->canvasWidth = w;
            p->canvasHeight = ht;
        }
        // This kind of page has its guide and dpi read through an engine, so a temporary one is
        // filled for each page and dropped at the end of the block. hasComicFrame and
        // frameTemplate are not touched here.
        CDovidEngineParam param;
        CDovidEngine engine(param);
        PXVOpenInfo open;
        if (OpenPXVCanvasInfoOnly(&engine, path, &open)) {
            p->comicGuide = engine.comicGuide;
            p->dpi = engine.Dpi();
        }
    }
}

// Nothing is caught here: an exception from one page ends the loop and reaches the caller, as Open
// expects.
void CDovidProjectView::UpdateThumbnail(bool* changed)
{
    for (int i = 0; i < PageCount(); ++i)
        UpdateThumbnail(i, changed);
}

} // namespace vesk
