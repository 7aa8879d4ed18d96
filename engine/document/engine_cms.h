// The colour management of a document: its RGB working and CMYK profiles, the display profile of the
// screen, the rendering intent and black point compensation, and three transforms built from them.
// Finished 32-bit images pass through TransformAuto before they reach the screen. Owned by the engine.
//
// Threads: settings and profiles change on the UI thread while no compositing runs. Transforms are made
// under a mutex and without the colour engine's one-pixel cache, so that compositing workers may share
// them; callers that composite in parallel with the display transform make them first
// (CreateTransformAll) so that no worker has to.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/geometry/rect.h"

namespace vesk {

class CImage32;

class CDovidEngineCMS
{
public:
    // Profile slots.
    enum Profile : int32_t {
        kProfileSRGB = 0, // built-in sRGB display profile
        kProfileDisp = 1, // display (monitor) profile
        kProfileCMYK = 2,
        kProfileRGB = 3, // RGB working profile
    };
    enum TransformType : int32_t {
        kTransformDisp = 0,       // working RGB to display
        kTransformRGBToCMYK = 1,  // working RGB to CMYK
        kTransformCMYKToDisp = 2, // CMYK to display
    };
    enum IntentType : int32_t {
        kIntentPerceptual = 0,
        kIntentSaturation = 1,
        kIntentRelative = 2,
        kIntentAbsolute = 3,
    };
    enum ColorMode : int32_t {
        kColorRGB = 0,
        kColorCMYK = 1,
    };
    // The colour engine's handles, kept opaque here.
    using THandle = void*;

    CDovidEngineCMS();
    ~CDovidEngineCMS();
    CDovidEngineCMS(const CDovidEngineCMS&) = delete;
    CDovidEngineCMS& operator=(const CDovidEngineCMS&) = delete;

    // Profiles.
    // Slot 0 becomes the built-in sRGB profile, named by its description.
    void InitProfileDispSRGB();
    // Opens ICC bytes into a slot (0-3). False for another slot (nothing changes) or for bytes that are no
    // profile (the slot is left empty). Transforms are not rebuilt.
    bool OpenProfile(Profile slot, const uint8_t* data, unsigned length);
    bool OpenProfileDisp(const uint8_t* data, unsigned length)
    {
        return OpenProfile(kProfileDisp, data, length);
    }
    bool OpenProfileCMYK(const uint8_t* data, unsigned length)
    {
        return OpenProfile(kProfileCMYK, data, length);
    }
    bool OpenProfileRGB(const uint8_t* data, unsigned length)
    {
        return OpenProfile(kProfileRGB, data, length);
    }
    void ClearProfile(Profile slot);
    void ClearProfileDisp() { ClearProfile(kProfileDisp); }
    void ClearProfileCMYK() { ClearProfile(kProfileCMYK); }
    void ClearProfileRGB() { ClearProfile(kProfileRGB); }
    bool HasProfileDisp() const { return profiles[kProfileDisp] || profiles[kProfileSRGB]; }
    bool HasProfileRGB() const { return profiles[kProfileRGB] != nullptr; }
    bool HasProfileCMYK() const { return profiles[kProfileCMYK] != nullptr; }
    // The monitor profile when it is loaded and in use, else the built-in sRGB profile.
    THandle ProfileDisp() const;
    THandle ProfileRGB() const { return profiles[kProfileRGB]; }
    THandle ProfileCMYK() const { return profiles[kProfileCMYK]; }
    const std::vector<uint8_t>& ProfileDataDisp() const { return profileData[kProfileDisp]; }
    const std::vector<uint8_t>& ProfileDataRGB() const { return profileData[kProfileRGB]; }
    const std::vector<uint8_t>& ProfileDataCMYK() const { return profileData[kProfileCMYK]; }
    std::string ProfileNameDisp() const;
    std::string ProfileNameRGB() const { return profileNames[kProfileRGB]; }
    std::string ProfileNameCMYK() const { return profileNames[kProfileCMYK]; }
    // The profile's description, empty for a null handle.
    static std::string GetProfileName(THandle profile);
    // True for ICC bytes of an RGB (mode 0) or CMYK (mode 1) profile, with its description in name; mode
    // is left alone for any other profile.
    static bool CheckICCProfile(const uint8_t* data, unsigned length, ColorMode& mode, std::string& name);

    // Settings. The setters only store; callers call RefreshTransform where transforms must follow.
    bool Enabled() const { return enabled; }
    bool CMYKSoftProof() const { return softProof; }
    IntentType Intent() const { return intent; }
    bool BlackPoint() const { return blackPoint; }
    bool UseMonitorProfile() const { return useMonitorProfile; }
    void SetEnabled(bool on) { enabled = on; }
    void SetCMYKSoftProof(bool on) { softProof = on; }
    void SetIntent(IntentType i) { intent = i; }
    void SetBlackPoint(bool on) { blackPoint = on; }
    void SetUseMonitorProfile(bool on) { useMonitorProfile = on; }
    // The colour engine's intent for the setting: 0, 2, 1, 3 for perceptual, saturation, relative and
    // absolute; 0 for anything else.
    int IntentLCMS() const;
    // Black point compensation when set, else 0.
    uint32_t TransformFlagLCMS() const;

    // Transforms.
    void InitBadTransform();
    void FreeTransform();
    // Deletes the transforms, resets the bad flags and makes every transform whose profiles exist.
    void RefreshTransform();
    // Makes transform t when it is missing, not marked bad and its profiles exist.
    void CreateTransform(TransformType t);
    void CreateTransformAll();
    bool CanTransform(TransformType t);
    bool CanTransformDisp();
    bool CanTransformCMYK();
    // Converts count pixels through transform t; false when it does not exist and cannot be made.
    bool Transform(TransformType t, const void* in, void* out, unsigned count);
    // Working RGB to the display over r; alpha is never touched.
    void TransformDisp(CImage32* image, const NRECT& r);
    // Working RGB to CMYK and back to the display over r.
    void TransformSoftProof(CImage32* image, const NRECT& r);
    // Nothing unless enabled and the display transform exists or can be made; then the soft proof when
    // it is on and possible, else the display transform.
    void TransformAuto(CImage32* image, const NRECT& r);
    void TransformAuto(CImage32* image);
    // 8-bit RGB rows to 16-bit CMYK (four values a pixel) for the CMYK export; only with soft proofing on.
    // False when nothing was converted (no display or CMYK transform, soft proofing off): the output row is
    // then left as it was.
    bool RGB8_To_CMYK16(const uint8_t* rgb, uint16_t* cmyk, int count);

    // Takes the other document's profiles (where it has them), settings and transforms.
    void Copy(CDovidEngineCMS* other);

    // Embedded profiles of opened images become the working profile (and turn management on when the
    // display transform can be made). True when the PNG has an iCCP chunk, usable or not.
    bool OpenProfilePNG(const nstring& path);
    void OpenProfileJpeg(const nstring& path);
    // The same over file bytes in memory.
    bool OpenProfilePNGMemory(const uint8_t* data, size_t size);
    void OpenProfileJpegMemory(const uint8_t* data, size_t size);
    static bool CheckPngChunkType(const char* a, const char* b);
    static nstring GetICCDirectory() { return nstring(); }

private:
    // The profiles a transform needs; false when one is missing.
    bool TransformProfiles(TransformType t, THandle& in, THandle& out) const;
    // The transform, made first when it is missing and may be made; null when it cannot be. Locks.
    THandle AcquireTransform(TransformType t);
    void CreateTransformLocked(TransformType t);
    void FreeTransformLocked();
    void CloseProfile(Profile slot);
    // The embedded profile becomes the working profile.
    void TakeEmbedded(const std::vector<uint8_t>& profile);

    bool enabled = false;
    bool softProof = false;
    IntentType intent = kIntentPerceptual;
    bool blackPoint = true;
    bool useMonitorProfile = true;
    THandle transforms[3] = {};
    THandle profiles[4] = {};
    std::string profileNames[4];
    std::vector<uint8_t> profileData[4];
    std::atomic<bool> badTransform[3] = {};
    // Guards transforms and badTransform against workers that make a missing transform.
    std::mutex transformMutex;
};

// The ICC profile files found on the system, split into RGB and CMYK with their display names.
class CColorProfiles
{
public:
    // Reads the whole file; an RGB or CMYK profile is appended to its lists, anything else is ignored.
    void AddProfile(const nstring& path);
    void ClearProfile();
    // Names longer than n bytes keep their first n bytes and get "...".
    void AbbreviateName(unsigned n);

    std::vector<nstring> rgbPaths;
    std::vector<std::string> rgbNames;
    std::vector<nstring> cmykPaths;
    std::vector<std::string> cmykNames;
};

} // namespace vesk
