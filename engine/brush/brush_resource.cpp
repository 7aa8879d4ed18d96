/*
 * Loads the tip and texture pictures a brush names into this object's per-layer materials and
 * textures, and gives the brush's strokes the addresses of those. LoadBrushFiles and
 * LoadBrushFiles2 send older brushes to LoadBrushFilesOld, which works on layer 0 alone, and
 * unified ones through each enabled layer. Files ending in .qvp go through the registered document
 * reader, other tips and PNG textures through the size-bounded picture opener. A failed read is
 * noted per thread, the first one staying until NTakeBrushPictureFailure collects it.
 */
#include "engine/brush/brush_resource.h"

#include "engine/base/data_folder.h"
#include "engine/base/dovid.h"
#include "engine/base/image_open.h"
#include "engine/base/perf_counter.h"
#include "engine/brush/brush_resource_pictures.h"
#include "engine/script/brush_program.h"
#include "engine/unified/unified_tip.h"
#include "vesk/blend/blt32.h"
#include "vesk/core/file.h"
#include "vesk/core/path.h"
#include "vesk/image/tile_image.h"

#include <atomic>
#include <vector>

namespace vesk {

namespace {

// Null until SetDocumentReader is called, and until then every .qvp load fails. The pointer is not
// owned, so the reader has to live as long as any thread may still load through it.
std::atomic<CBrushDocumentReader*> g_documentReader{nullptr};

// Compared with the result of GetFileExtLower, so these must stay lower case and keep the dot.
const nstring kExtQVP = L".qvp";
const nstring kExtPNG = L".png";

// Kept per thread, so a failure has to be collected on the thread that did the loading.
thread_local TBrushPictureFailure t_failure;
thread_local bool t_failed = false;

// Notes the failure of a file that is there unless one is pending on this thread. A file that is not there
// is the brush set's business (a brush whose pictures were not installed), not a picture to warn about each
// time the brush is picked.
void NoteFailure(const nstring& path, nstring reason, int width = 0, int height = 0)
{
    // The first failure wins: if tips 0 and 1 are both unreadable, only tip 0's file is reported.
    if (t_failed || !IsFileExists(path)) return;
    t_failure.path = path;
    t_failure.reason = std::move(reason);
    t_failure.width = width;
    t_failure.height = height;
    t_failed = true;
}

// As CDovid::OpenImageExt opens it, within the brush pictures' bound; a failure is noted.
bool OpenPicture(const nstring& path, CImage32* image)
{
    nstring reason;
    if (NOpenImageBounded(image, path, GetFileExtLower(path), nullptr, nullptr, kMaxBrushPictureSide,
                          &reason))
        return true;
    NoteFailure(path, std::move(reason));
    return false;
}

// A brush document's read (a tip layer, an older brush's materials, a texture) that failed is noted as a
// picture's is, with the document's canvas when that was too large to be read.
bool NoteDocument(bool read, CBrushDocumentReader* reader, const nstring& path)
{
    // Hands the read's result through, so callers can wrap the read itself in this call.
    if (read) return true;
    int width = 0, height = 0;
    // Sizes left by a query that returned false are put back to 0, so they are not reported as a
    // canvas size.
    if (!reader || !reader->OversizedCanvas(path, &width, &height)) width = height = 0;
    NoteFailure(path, nstring(), width, height);
    return false;
}

} // namespace

// Gives each failure out once; the next call returns false until another is noted. A null argument
// just drops the pending one.
bool NTakeBrushPictureFailure(TBrushPictureFailure* failure)
{
    if (!t_failed) return false;
    if (failure) *failure = std::move(t_failure);
    // Moving leaves the strings unspecified and the numbers in place, so the record is reset in
    // full for the next failure.
    t_failure = TBrushPictureFailure();
    t_failed = false;
    return true;
}

// Each layer starts with a flat 32 x 32 texture of value 128, so there is an image to use before
// any file is loaded.
CDovidBrushResource::CDovidBrushResource()
{
    for (int k = 0; k < kLayerNum; ++k) {
        texture[k].Resize(32, 32);
        texture[k].Fill(TBpp8(128));
        texture2[k].Copy(texture[k]);
        texture2Inv[k].Copy(texture[k]);
    }
}

CDovidBrushResource::~CDovidBrushResource() = default;

void CDovidBrushResource::SetDocumentReader(CBrushDocumentReader* reader)
{
    g_documentReader.store(reader);
}

CBrushDocumentReader* CDovidBrushResource::DocumentReader()
{
    return g_documentReader.load();
}

// Keeps what follows the last separator: "set/a\tip.png" becomes "tip.png", while "set/" and
// "set/.." become empty. TipPath and TexturePath take an empty result as no file.
nstring CDovidBrushResource::PlainName(const std::wstring& name)
{
    // Brush files written elsewhere may carry either separator.
    const size_t cut = name.find_last_of(L"/\\");
    nstring plain = cut == std::wstring::npos ? name : name.substr(cut + 1);
    if (plain == L"." || plain == L"..") plain.clear();
    return plain;
}

// A null brush gets the ordinary folder. No separator is added between folder and name, so the
// folder string has to end with one.
nstring CDovidBrushResource::TipPath(const CBrushInfo* brush, const std::wstring& name)
{
    const nstring plain = PlainName(name);
    if (plain.empty()) return nstring();
    const bool secure = brush && brush->Secure();
    return (secure ? CDovidFolder::GetBrushBitmapSecure() : CDovidFolder::GetBrushBitmap()) + plain;
}

nstring CDovidBrushResource::TexturePath(const CBrushInfo* brush, const std::wstring& name)
{
    const nstring plain = PlainName(name);
    if (plain.empty()) return nstring();
    const bool secure = brush && brush->Secure();
    return (secure ? CDovidFolder::GetBrushTextureSecure() : CDovidFolder::GetBrushTexture()) + plain;
}

// Converts a colour picture to 8 bits row by row, gathering each row into a buffer because
// CBlt32::Copy takes a run of pixels. There is no return value: the caller detects a failure by
// comparing sizes.
void CDovidBrushResource::TextureDensity(const CImage32& src, CImage8* dst)
{
    if (!dst || !dst->Resize(src.Width(), src.Height())) return;
    // The rows are written through raw addresses, so the size has to match exactly before the
    // loop.
    if (dst->Width() != src.Width() || dst->Height() != src.Height()) return;
    const CPixelLock<CImage32> lock(&src);
    const CBltInfo<TBpp8> info;
    std::vector<TBpp32> row(size_t(src.Width()));
    for (int y = 0; y < src.Height(); ++y) {
        for (int x = 0; x < src.Width(); ++x)
            row[size_t(x)] = src.PixelGetNC(x, y);
        CBlt32::Copy(&info, dst->PixelAddress(0, y), row.data(), src.Width());
    }
}

// The brush must not be null; both loaders that call this test it first.
void CDovidBrushResource::AttachTexture(CBrushInfo* brush, int k)
{
    k = Layer(k);
    brush->unified.strokes[k].SetTexture(&texture[k], &texture2[k], &texture2Inv[k]);
}

// Runs at the start of each texture load, so a load that fails leaves the flat 128 image in
// texture and texture2 instead of the previous brush's. With a null brush only the images are
// reset.
void CDovidBrushResource::ClearBrushTexture(CBrushInfo* brush, int k)
{
    k = Layer(k);
    texture[k].Resize(32, 32);
    texture[k].Fill(TBpp8(128));
    texture2[k].Copy(texture[k]);
    if (brush) brush->unified.strokes[k].SetTexture(nullptr, nullptr, nullptr);
}

// A brush that uses no texture file, or names none, counts as success with the texture cleared. A
// missing reader or unreadable document is a failure.
bool CDovidBrushResource::LoadBrushTextureQVP(CBrushInfo* brush, int k)
{
    if (!brush) return false;
    k = Layer(k);
    ClearBrushTexture(brush, k);
    const std::wstring& file = brush->unified.strokes[k].textureFile;
    if (!brush->UseTextureFile() || file.empty()) return true;
    const nstring path = TexturePath(brush, file);
    CBrushDocumentReader* reader = DocumentReader();
    if (path.empty() || !reader) return false;
    // Read into a local image first, so a failed read cannot leave a partial picture in the layer.
    CImage8 read;
    if (!NoteDocument(reader->OpenTexture(path, &read), reader, path)) return false;
    if (!texture[k].Copy(read)) return false;
    texture2[k].Copy(texture[k]);
    texture2Inv[k].Copy(texture[k]);
    AttachTexture(brush, k);
    return true;
}

// Unlike the QVP loader it does not ask UseTextureFile, and an empty name is a failure.
bool CDovidBrushResource::LoadBrushTexturePNG(CBrushInfo* brush, int k)
{
    if (!brush) return false;
    k = Layer(k);
    ClearBrushTexture(brush, k);
    const nstring path = TexturePath(brush, brush->unified.strokes[k].textureFile);
    if (path.empty()) return false;
    CImage32 image;
    if (!OpenPicture(path, &image)) return false;
    CImage8 dens;
    TextureDensity(image, &dens);
    // Catches a failed conversion while the layer still holds the cleared texture.
    if (dens.Width() != image.Width() || dens.Height() != image.Height()) return false;
    texture[k].Copy(dens);
    texture2[k].Copy(dens);
    texture2Inv[k].Copy(dens);
    AttachTexture(brush, k);
    return true;
}

// Chooses by the extension in lower case, so "Paper.PNG" goes to the PNG loader. Any other
// extension, or none, clears the texture and counts as success.
bool CDovidBrushResource::LoadBrushTextureUnified(CBrushInfo* brush, int k)
{
    if (!brush) return false;
    k = Layer(k);
    const nstring ext = GetFileExtLower(PlainName(brush->unified.strokes[k].textureFile));
    if (ext == kExtQVP) return LoadBrushTextureQVP(brush, k);
    if (ext == kExtPNG) return LoadBrushTexturePNG(brush, k);
    ClearBrushTexture(brush, k);
    return true;
}

bool CDovidBrushResource::LoadBrushTextureUnified(CBrushInfo* brush)
{
    if (!brush) return false;
    // The load stands to the left of && below, so the remaining layers are loaded even after one
    // has failed.
    bool ok = true;
    for (int k = 0; k < kLayerNum; ++k) {
        if (brush->unified.strokes[k].Enabled())
            ok = LoadBrushTextureUnified(brush, k) && ok;
        else
            ClearBrushTexture(brush, k);
    }
    return ok;
}

// The stroke gets the material's address before any tip is loaded; what the loader sets later goes
// into that same object.
void CDovidBrushResource::ResetMaterial(CBrushInfo* brush, int k)
{
    k = Layer(k);
    material[k].Clear();
    material[k].Set(CImage32(), 0, 0);
    if (brush) brush->unified.strokes[k].SetMaterial(&material[k]);
}

// The type matters only to the document reader. The material is emptied first, so a path that is
// empty or a picture that cannot be opened leaves no tip of the previous brush.
bool CDovidBrushResource::LoadBrushTipOld(const nstring& path, TBrushType type, int n)
{
    n = Layer(n);
    material[n].Clear();
    material[n].Set(CImage32(), 0, 0);
    if (path.empty()) return false;
    if (GetFileExtLower(path) == kExtQVP) {
        CBrushDocumentReader* reader = DocumentReader();
        return reader && NoteDocument(reader->OpenMaterial(path, type, &material[n]), reader, path);
    }
    CImage32 image;
    if (!OpenPicture(path, &image)) return false;
    return material[n].Set(image, path, 0, 0);
}

// Loads the tip, the texture and, for a script brush, its options, all for layer 0. The result
// tells of the tip alone, and is true when the brush uses no bitmap file.
bool CDovidBrushResource::LoadBrushFilesOld(CBrushInfo* brush)
{
    if (!brush) return false;
    CBrushUnifiedStroke& s0 = brush->unified.strokes[0];
    // Detached first, so a brush without a bitmap file does not keep a material from an earlier
    // load.
    s0.SetMaterial(nullptr);
    bool ok = true;
    if (brush->UseBitmapFile()) {
        const nstring path = s0.tips.empty() ? nstring() : TipPath(brush, s0.tips[0].file);
        TBrushType type = brush->Type();
        if (brush->IsUnified() && s0.DrawRoller()) type = kBrushRoller;
        ok = LoadBrushTipOld(path, type, 0);
        // Attached whether or not the load worked.
        s0.SetMaterial(&material[0]);
    }
    LoadBrushTextureQVP(brush, 0);
    // A script brush's option slots come from its script; the load error shows elsewhere.
    if (brush->IsProgram()) CDovidBrushProgram::SetParam(brush, false, false);
    return ok;
}

// Tip i goes into material slot i, up to SlotNum. With tips of the kinds bitmap, other, bitmap,
// slots 0 and 2 are filled and slot 1 is skipped, so indexes stay the same in both lists.
bool CDovidBrushResource::LoadBrushTipUnified(CBrushInfo* brush, int k)
{
    if (!brush) return false;
    k = Layer(k);
    ResetMaterial(brush, k);
    CBrushUnifiedStroke& s = brush->unified.strokes[k];
    bool ok = true;
    for (size_t i = 0; i < s.tips.size() && i < size_t(CStrokeMaterialMulti::SlotNum); ++i) {
        CBrushUnifiedTip& tip = s.tips[i];
        if (!tip.TypeBmp()) continue;
        // A bitmap tip without a file gets an empty picture and is no failure.
        if (tip.file.empty()) {
            material[k].Set(CImage32(), int(i), 0);
            continue;
        }
        const nstring path = TipPath(brush, tip.file);
        CImage32 image;
        bool opened = false;
        if (path.empty()) {
            opened = false;
        } else if (GetFileExtLower(path) == kExtQVP) {
            const CDovidBenchBlock bench(89);
            CBrushDocumentReader* reader = DocumentReader();
            int count = 0;
            opened =
                reader && NoteDocument(reader->OpenLayer(path, tip.layerIndex, &image, &count), reader, path);
            // Updated only after a good read, so a failed one keeps the count the tip had.
            if (opened) tip.layerCount = count;
        } else {
            const CDovidBenchBlock bench(87);
            opened = OpenPicture(path, &image);
        }
        // One bad tip makes the result false but does not stop the others from loading.
        if (!opened) {
            ok = false;
            continue;
        }
        // The timers above end with their blocks, so this one covers only the copy into the
        // material.
        const CDovidBenchBlock bench(GetFileExtLower(path) == kExtQVP ? 90 : 88);
        if (!material[k].Set(image, path, int(i), tip.layerIndex)) ok = false;
    }
    return ok;
}

// Goes through every layer, enabled or not. A null brush gives false.
bool CDovidBrushResource::LoadBrushTipUnified(CBrushInfo* brush)
{
    bool ok = true;
    for (int k = 0; k < kLayerNum; ++k)
        ok = LoadBrushTipUnified(brush, k) && ok;
    return ok;
}

// Passes over disabled layers without touching their material or texture.
bool CDovidBrushResource::LoadBrushFilesNew(CBrushInfo* brush, bool textures)
{
    if (!brush) return false;
    bool ok = true;
    for (int k = 0; k < kLayerNum; ++k) {
        if (!brush->unified.strokes[k].Enabled()) continue;
        ok = LoadBrushTipUnified(brush, k) && ok;
        if (textures) ok = LoadBrushTextureUnified(brush, k) && ok;
    }
    return ok;
}

// For a unified brush this loads the tips only; an older brush gets its texture as well.
bool CDovidBrushResource::LoadBrushFiles(CBrushInfo* brush)
{
    if (!brush) return false;
    if (!brush->IsUnified()) return LoadBrushFilesOld(brush);
    return LoadBrushFilesNew(brush, false);
}

// Differs from LoadBrushFiles only for unified brushes, whose textures are loaded too.
bool CDovidBrushResource::LoadBrushFiles2(CBrushInfo* brush)
{
    if (!brush) return false;
    if (!brush->IsUnified()) return LoadBrushFilesOld(brush);
    return LoadBrushFilesNew(brush, true);
}

} // namespace vesk
