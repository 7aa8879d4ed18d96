/*
 * Turns ICC profiles and a few settings into Little CMS transforms and runs pixel rows through
 * them for the screen, a CMYK soft proof or CMYK output. Profiles and settings go in first and
 * RefreshTransform follows, because a transform that already exists keeps the profiles, intent and
 * flags it was made with. Conversions fetch their transform through AcquireTransform, which makes
 * a missing one under the mutex and remembers a failure in a flag, so that later calls give up
 * without locking. Profiles embedded in images take the same path: opened into the working slot,
 * then a refresh. The last class sorts profile files into RGB and CMYK lists.
 */
#include "engine/document/engine_cms.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base/icc_profile.h"
#include "vesk/core/file.h"
#include "vesk/image/image32.h"

namespace vesk {

namespace {

std::string Description(cmsHPROFILE profile)
{
    if (!profile) return std::string();
    // Zero-filled, so a profile that yields no description gives an empty name.
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, text, sizeof(text));
    text[sizeof(text) - 1] = 0;
    return std::string(text);
}

// Opens ICC bytes; null for bytes that are no profile or that end before the size their header gives (the
// colour engine would open a cut profile with the tags that happen to fit).
cmsHPROFILE OpenBytes(const uint8_t* data, unsigned length)
{
    // An ICC header is 128 bytes long; anything shorter cannot be a profile, and the size field
    // read next needs its first four bytes.
    if (!data || length < 128) return nullptr;
    // The size is stored big-endian: bytes 00 00 02 0C declare 524 bytes. Data longer than that is
    // accepted, shorter data is refused.
    const uint32_t declared =
        (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | uint32_t(data[3]);
    if (declared > length) return nullptr;
    return cmsOpenProfileFromMem(data, length);
}

// Row buffers of a conversion; any of them may be refused.
struct TRowBuffers
{
    std::unique_ptr<uint8_t[]> a, b, c;
    // The third buffer is optional: with bytesC 0 it stays null and does not count as a failure.
    // The allocations return null instead of throwing, so a caller can leave the image as it is.
    bool Allocate(size_t bytesA, size_t bytesB, size_t bytesC)
    {
        a.reset(new (std::nothrow) uint8_t[bytesA]);
        b.reset(new (std::nothrow) uint8_t[bytesB]);
        if (bytesC) c.reset(new (std::nothrow) uint8_t[bytesC]);
        return a && b && (!bytesC || c);
    }
};

// The rectangle clipped to the image; false when nothing is left.
bool ClipToImage(const CImage32* image, const NRECT& r, NRECT& out)
{
    if (!image) return false;
    // The edges are computed in 64 bits so that x + width cannot overflow an int. A rectangle at x
    // -10 with width 30 on a 100-pixel-wide image becomes x 0, width 20. A negative or zero size
    // ends in the empty case.
    const int64_t x0 = std::max<int64_t>(r.x, 0);
    const int64_t y0 = std::max<int64_t>(r.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(r.x) + r.width, image->Width());
    const int64_t y1 = std::min<int64_t>(int64_t(r.y) + r.height, image->Height());
    if (x1 <= x0 || y1 <= y0) return false;
    out = NRECT(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    return true;
}

// Takes the three colour bytes out of each pixel in R, G, B order, the layout of TYPE_RGB_8. Alpha
// is not carried along, and UnpackRGB writes back only the colours, which is how a conversion
// leaves it unchanged.
void PackRGB(const TBpp32* p, uint8_t* rgb, int n)
{
    for (int i = 0; i < n; ++i) {
        rgb[3 * i] = p[i].r;
        rgb[3 * i + 1] = p[i].g;
        rgb[3 * i + 2] = p[i].b;
    }
}

void UnpackRGB(const uint8_t* rgb, TBpp32* p, int n)
{
    for (int i = 0; i < n; ++i) {
        p[i].r = rgb[3 * i];
        p[i].g = rgb[3 * i + 1];
        p[i].b = rgb[3 * i + 2];
    }
}

} // namespace

CDovidEngineCMS::CDovidEngineCMS()
{
    // Gives ProfileDisp something to fall back on from the start. The working RGB slot is still
    // empty, so no display transform can be made until a profile is opened there.
    InitProfileDispSRGB();
}

CDovidEngineCMS::~CDovidEngineCMS()
{
    // Taken without the mutex: no other thread may still be using the object here.
    FreeTransformLocked();
    for (int slot = 0; slot < 4; ++slot)
        CloseProfile(Profile(slot));
}

void CDovidEngineCMS::CloseProfile(Profile slot)
{
    if (profiles[slot]) cmsCloseProfile(profiles[slot]);
    profiles[slot] = nullptr;
}

void CDovidEngineCMS::InitProfileDispSRGB()
{
    CloseProfile(kProfileSRGB);
    profileData[kProfileSRGB].clear();
    profileNames[kProfileSRGB].clear();
    // The built-in profile has no source bytes, so its profileData entry stays empty; Copy relies
    // on that.
    profiles[kProfileSRGB] = cmsCreate_sRGBProfile();
    if (profiles[kProfileSRGB]) profileNames[kProfileSRGB] = Description(profiles[kProfileSRGB]);
}

// The slot is emptied before the new bytes are tried, so a failure loses the old profile as well.
// For the same reason data must not point into this slot's own profileData.
bool CDovidEngineCMS::OpenProfile(Profile slot, const uint8_t* data, unsigned length)
{
    // The cast to unsigned turns negative values into large ones, so one comparison rejects both
    // ends of the range.
    if (unsigned(slot) > 3) return false;
    // A transform that failed for want of a usable profile may be possible with the new one, so it
    // gets another try.
    InitBadTransform();
    CloseProfile(slot);
    profileData[slot].clear();
    profileNames[slot].clear();
    cmsHPROFILE profile = OpenBytes(data, length);
    if (!profile) return false;
    profiles[slot] = profile;
    profileNames[slot] = Description(profile);
    profileData[slot].assign(data, data + length);
    return true;
}

void CDovidEngineCMS::ClearProfile(Profile slot)
{
    if (unsigned(slot) > 3) return;
    CloseProfile(slot);
    profileData[slot].clear();
    profileNames[slot].clear();
}

CDovidEngineCMS::THandle CDovidEngineCMS::ProfileDisp() const
{
    return useMonitorProfile && profiles[kProfileDisp] ? profiles[kProfileDisp] : profiles[kProfileSRGB];
}

std::string CDovidEngineCMS::ProfileNameDisp() const
{
    // Uses the same test as ProfileDisp, so that the name belongs to the profile in use.
    return useMonitorProfile && profiles[kProfileDisp] ? profileNames[kProfileDisp]
                                                       : profileNames[kProfileSRGB];
}

std::string CDovidEngineCMS::GetProfileName(THandle profile)
{
    return Description(profile);
}

bool CDovidEngineCMS::CheckICCProfile(const uint8_t* data, unsigned length, ColorMode& mode,
                                      std::string& name)
{
    cmsHPROFILE profile = OpenBytes(data, length);
    if (!profile) return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    bool known = true;
    if (space == cmsSigRgbData)
        mode = kColorRGB;
    else if (space == cmsSigCmykData)
        mode = kColorCMYK;
    else
        known = false;
    // The name is filled in even when the colour space is neither RGB nor CMYK and the result is
    // false.
    name = Description(profile);
    cmsCloseProfile(profile);
    return known;
}

int CDovidEngineCMS::IntentLCMS() const
{
    switch (intent) {
    case kIntentPerceptual:
        return INTENT_PERCEPTUAL;
    case kIntentSaturation:
        return INTENT_SATURATION;
    case kIntentRelative:
        return INTENT_RELATIVE_COLORIMETRIC;
    case kIntentAbsolute:
        return INTENT_ABSOLUTE_COLORIMETRIC;
    }
    return INTENT_PERCEPTUAL;
}

uint32_t CDovidEngineCMS::TransformFlagLCMS() const
{
    return blackPoint ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
}

void CDovidEngineCMS::InitBadTransform()
{
    // Relaxed order is enough because the flags only let AcquireTransform skip work; the
    // transforms themselves are read under the mutex.
    for (auto& b : badTransform)
        b.store(false, std::memory_order_relaxed);
}

void CDovidEngineCMS::FreeTransform()
{
    std::lock_guard<std::mutex> lock(transformMutex);
    FreeTransformLocked();
}

void CDovidEngineCMS::FreeTransformLocked()
{
    for (auto& t : transforms) {
        if (t) cmsDeleteTransform(t);
        t = nullptr;
    }
}

void CDovidEngineCMS::RefreshTransform()
{
    // One lock covers both deletion and rebuilding, so a worker asking for a transform waits for
    // the new one. Handles given out earlier are dead after this, so no conversion may be running.
    std::lock_guard<std::mutex> lock(transformMutex);
    FreeTransformLocked();
    InitBadTransform();
    for (int t = 0; t < 3; ++t)
        CreateTransformLocked(TransformType(t));
}

bool CDovidEngineCMS::TransformProfiles(TransformType t, THandle& in, THandle& out) const
{
    switch (t) {
    case kTransformDisp:
        in = profiles[kProfileRGB];
        out = ProfileDisp();
        break;
    case kTransformRGBToCMYK:
        in = profiles[kProfileRGB];
        out = profiles[kProfileCMYK];
        break;
    case kTransformCMYKToDisp:
        in = profiles[kProfileCMYK];
        out = ProfileDisp();
        break;
    default:
        return false;
    }
    return in && out;
}

// The caller holds transformMutex, which is not recursive, so this must not lock it again. An
// existing transform is kept even if settings have changed since; a missing profile leaves the
// entry null.
void CDovidEngineCMS::CreateTransformLocked(TransformType t)
{
    THandle in = nullptr, out = nullptr;
    if (unsigned(t) > 2 || transforms[t] || !TransformProfiles(t, in, out)) return;
    // Rows follow the order of TransformType, input format first. CMYK is 16-bit on both sides, so
    // the soft proof can pass the output of one transform straight to the next.
    static const cmsUInt32Number kFormats[3][2] = {
        {TYPE_RGB_8, TYPE_RGB_8},
        {TYPE_RGB_8, TYPE_CMYK_16},
        {TYPE_CMYK_16, TYPE_RGB_8},
    };
    // Without the one-pixel cache a transform holds no state that a conversion writes, so workers may
    // share it; the output is the same.
    const cmsUInt32Number flags = TransformFlagLCMS() | cmsFLAGS_NOCACHE;
    transforms[t] =
        cmsCreateTransform(in, kFormats[t][0], out, kFormats[t][1], cmsUInt32Number(IntentLCMS()), flags);
}

void CDovidEngineCMS::CreateTransform(TransformType t)
{
    if (unsigned(t) > 2) return;
    std::lock_guard<std::mutex> lock(transformMutex);
    CreateTransformLocked(t);
}

void CDovidEngineCMS::CreateTransformAll()
{
    std::lock_guard<std::mutex> lock(transformMutex);
    for (int t = 0; t < 3; ++t)
        CreateTransformLocked(TransformType(t));
}

CDovidEngineCMS::THandle CDovidEngineCMS::AcquireTransform(TransformType t)
{
    // The flag is read before locking, so a transform that cannot be made costs later callers no
    // wait on the mutex. It stays marked until InitBadTransform, which OpenProfile and
    // RefreshTransform call.
    if (unsigned(t) > 2 || badTransform[t].load(std::memory_order_relaxed)) return nullptr;
    std::lock_guard<std::mutex> lock(transformMutex);
    CreateTransformLocked(t);
    if (!transforms[t]) badTransform[t].store(true, std::memory_order_relaxed);
    // The handle is used after the lock is released, so several threads can convert at once; it is
    // valid until the transforms are freed.
    return transforms[t];
}

bool CDovidEngineCMS::CanTransform(TransformType t)
{
    if (unsigned(t) > 2) return false;
    std::lock_guard<std::mutex> lock(transformMutex);
    CreateTransformLocked(t);
    return transforms[t] != nullptr;
}

bool CDovidEngineCMS::CanTransformDisp()
{
    return CanTransform(kTransformDisp);
}

bool CDovidEngineCMS::CanTransformCMYK()
{
    // Soft proofing needs the way to CMYK and the way back, so one without the other counts as no.
    std::lock_guard<std::mutex> lock(transformMutex);
    CreateTransformLocked(kTransformRGBToCMYK);
    CreateTransformLocked(kTransformCMYKToDisp);
    return transforms[kTransformRGBToCMYK] && transforms[kTransformCMYKToDisp];
}

bool CDovidEngineCMS::Transform(TransformType t, const void* in, void* out, unsigned count)
{
    THandle h = AcquireTransform(t);
    if (!h) return false;
    cmsDoTransform(h, in, out, count);
    return true;
}

void CDovidEngineCMS::TransformDisp(CImage32* image, const NRECT& r)
{
    THandle h = AcquireTransform(kTransformDisp);
    NRECT c;
    if (!h || !ClipToImage(image, r, c)) return;
    TRowBuffers buf;
    // Three bytes a pixel on both sides, for one row of the clipped width; the same two buffers
    // serve every row.
    if (!buf.Allocate(size_t(c.width) * 3, size_t(c.width) * 3, 0)) return;
    CImageLockPixelGuard<CImage32> lock(image);
    for (int y = c.y; y < c.y + c.height; ++y) {
        TBpp32* row = image->PixelAddressNC(c.x, y);
        PackRGB(row, buf.a.get(), c.width);
        cmsDoTransform(h, buf.a.get(), buf.b.get(), cmsUInt32Number(c.width));
        UnpackRGB(buf.b.get(), row, c.width);
    }
}

void CDovidEngineCMS::TransformSoftProof(CImage32* image, const NRECT& r)
{
    if (!CanTransformCMYK()) return;
    NRECT c;
    if (!ClipToImage(image, r, c)) return;
    TRowBuffers buf;
    // The middle buffer holds 16-bit CMYK, four channels of two bytes: a row 100 pixels wide needs
    // 300, 800 and 300 bytes.
    if (!buf.Allocate(size_t(c.width) * 3, size_t(c.width) * 8, size_t(c.width) * 3)) return;
    CImageLockPixelGuard<CImage32> lock(image);
    for (int y = c.y; y < c.y + c.height; ++y) {
        // A transform that cannot be made is marked bad once and its step skipped for the other rows.
        THandle toCMYK = AcquireTransform(kTransformRGBToCMYK);
        THandle toDisp = AcquireTransform(kTransformCMYKToDisp);
        if (!toCMYK || !toDisp) continue;
        TBpp32* row = image->PixelAddressNC(c.x, y);
        PackRGB(row, buf.a.get(), c.width);
        cmsDoTransform(toCMYK, buf.a.get(), buf.b.get(), cmsUInt32Number(c.width));
        cmsDoTransform(toDisp, buf.b.get(), buf.c.get(), cmsUInt32Number(c.width));
        UnpackRGB(buf.c.get(), row, c.width);
    }
}

void CDovidEngineCMS::TransformAuto(CImage32* image, const NRECT& r)
{
    if (!enabled || !CanTransformDisp()) return;
    // With no usable CMYK pair the image still gets the plain display conversion. Only one of the
    // two runs, since the soft proof already ends in display colours.
    if (softProof && CanTransformCMYK())
        TransformSoftProof(image, r);
    else
        TransformDisp(image, r);
}

void CDovidEngineCMS::TransformAuto(CImage32* image)
{
    if (image) TransformAuto(image, NRECT(0, 0, image->Width(), image->Height()));
}

bool CDovidEngineCMS::RGB8_To_CMYK16(const uint8_t* rgb, uint16_t* cmyk, int count)
{
    // The display transform is not used for the conversion but is a condition for it. For 100
    // pixels the call reads 300 bytes and writes 400 values, so cmyk needs room for count * 4.
    if (count <= 0 || !CanTransformDisp() || !softProof) return false;
    THandle h = AcquireTransform(kTransformRGBToCMYK);
    if (!h) return false;
    cmsDoTransform(h, rgb, cmyk, cmsUInt32Number(count));
    return true;
}

void CDovidEngineCMS::Copy(CDovidEngineCMS* other)
{
    if (!other || other == this) return;
    const auto take = [this](Profile slot, bool has, const std::vector<uint8_t>& data) {
        // Copy the bytes first: OpenProfile empties the slot it opens into.
        if (!has || data.empty()) return;
        const std::vector<uint8_t> bytes = data;
        OpenProfile(slot, bytes.data(), unsigned(bytes.size()));
    };
    // HasProfileDisp is also true when only the built-in sRGB profile is there. Its data is then
    // empty and the slot is skipped. Slots the other document cannot fill keep their present
    // profile.
    take(kProfileDisp, other->HasProfileDisp(), other->profileData[kProfileDisp]);
    take(kProfileRGB, other->HasProfileRGB(), other->profileData[kProfileRGB]);
    take(kProfileCMYK, other->HasProfileCMYK(), other->profileData[kProfileCMYK]);
    enabled = other->enabled;
    softProof = other->softProof;
    intent = other->intent;
    blackPoint = other->blackPoint;
    useMonitorProfile = other->useMonitorProfile;
    // Comes last because the new transforms are built from the profiles, intent, black point and
    // monitor settings just taken. The other object's handles are not shared.
    RefreshTransform();
}

void CDovidEngineCMS::TakeEmbedded(const std::vector<uint8_t>& profile)
{
    // If the bytes do not open, the working slot is left empty, the refresh makes no display
    // transform and enabled keeps its value. Management is switched on here but not off.
    OpenProfile(kProfileRGB, profile.data(), unsigned(profile.size()));
    RefreshTransform();
    if (CanTransformDisp()) enabled = true;
}

bool CDovidEngineCMS::OpenProfilePNG(const nstring& path)
{
    CIccFileInput in;
    if (!in.Open(path) || in.Size() <= 0) return false;
    std::vector<uint8_t> profile;
    const TPngIcc found = NFindPngIcc(in, profile);
    // A corrupt chunk is handled like a good one, so it replaces the working profile too; only a
    // file with no chunk leaves the present profile alone.
    if (found == kPngIccProfile || found == kPngIccCorrupt) TakeEmbedded(profile);
    return found != kPngIccNone;
}

bool CDovidEngineCMS::OpenProfilePNGMemory(const uint8_t* data, size_t size)
{
    CIccMemoryInput in(data, size);
    std::vector<uint8_t> profile;
    const TPngIcc found = NFindPngIcc(in, profile);
    if (found == kPngIccProfile || found == kPngIccCorrupt) TakeEmbedded(profile);
    return found != kPngIccNone;
}

void CDovidEngineCMS::OpenProfileJpeg(const nstring& path)
{
    CIccFileInput in;
    if (!in.Open(path)) return;
    std::vector<uint8_t> profile;
    if (NFindJpegIcc(in, profile)) TakeEmbedded(profile);
}

void CDovidEngineCMS::OpenProfileJpegMemory(const uint8_t* data, size_t size)
{
    CIccMemoryInput in(data, size);
    std::vector<uint8_t> profile;
    if (NFindJpegIcc(in, profile)) TakeEmbedded(profile);
}

bool CDovidEngineCMS::CheckPngChunkType(const char* a, const char* b)
{
    // Compares exactly four bytes, so neither string needs a terminator but both must have four
    // readable bytes.
    return a && b && std::memcmp(a, b, 4) == 0;
}

void CColorProfiles::AddProfile(const nstring& path)
{
    const int64_t size = GetFileSize(path);
    if (size <= 0 || uint64_t(size) > kIccProfileMax) return;
    CFileRead file;
    // The limits are tested again on the opened file, since it may have changed after its size was
    // asked; they also keep the length within the unsigned cast below.
    if (!file.Open(path) || file.Length() == 0 || file.Length() > kIccProfileMax) return;
    CDovidEngineCMS::ColorMode mode = CDovidEngineCMS::kColorRGB;
    std::string name;
    if (!CDovidEngineCMS::CheckICCProfile(file.Buffer(), unsigned(file.Length()), mode, name)) return;
    if (mode == CDovidEngineCMS::kColorRGB) {
        // Path and name are appended together, so the same index in both lists means the same
        // profile.
        rgbPaths.push_back(path);
        rgbNames.push_back(name);
    } else {
        cmykPaths.push_back(path);
        cmykNames.push_back(name);
    }
}

void CColorProfiles::ClearProfile()
{
    rgbPaths.clear();
    rgbNames.clear();
    cmykPaths.clear();
    cmykNames.clear();
}

void CColorProfiles::AbbreviateName(unsigned n)
{
    for (auto* names : {&rgbNames, &cmykNames}) {
        for (auto& name : *names) {
            // With n = 7, "Display P3" becomes "Display...". Running it again with the same n
            // changes nothing, as the first seven bytes are still "Display".
            if (name.size() > n) name = name.substr(0, n) + "...";
        }
    }
}

} // namespace vesk
