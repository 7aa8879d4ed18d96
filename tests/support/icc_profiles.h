// Colour profiles made by the tests, so that no profile file is needed: the bytes of a profile, and a small
// CMYK output profile from ink to Lab and back, through colour tables sampled from the test's own
// functions or through identity curves around flat tables.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace vesk::test {

// The profile's bytes; the profile is closed.
inline std::vector<uint8_t> ProfileBytes(cmsHPROFILE p)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// The English description of a profile.
inline void DescribeProfile(cmsHPROFILE p, const char* name)
{
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", name);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
}

struct TCmykProfile
{
    const char* name = nullptr; // the description; none when null
    double version = 0;         // 0: the placeholder's own
    bool tables = true;         // false: header, white point and name only
    // Null: identity curves around flat two-point tables. Otherwise tables of grid points a side sampled
    // from the functions (with cargo).
    cmsSAMPLER16 toLab = nullptr;
    cmsSAMPLER16 toInk = nullptr;
    void* cargo = nullptr;
    int toLabGrid = 9;
    int toInkGrid = 9;
    bool colorimetricToo = false; // the relative colorimetric tables as well as the perceptual ones
};

// A pipeline of in to out channels: the sampled table, or identity curves around a flat table.
inline cmsPipeline* CmykProfileLut(int in, int out, cmsSAMPLER16 sampler, void* cargo, int grid)
{
    cmsPipeline* p = cmsPipelineAlloc(nullptr, cmsUInt32Number(in), cmsUInt32Number(out));
    if (sampler) {
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(grid), cmsUInt32Number(in),
                                                cmsUInt32Number(out), nullptr);
        cmsStageSampleCLut16bit(clut, sampler, cargo, 0);
        cmsPipelineInsertStage(p, cmsAT_END, clut);
        return p;
    }
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(in), nullptr));
    cmsPipelineInsertStage(
        p, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, cmsUInt32Number(in), cmsUInt32Number(out), nullptr));
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(out), nullptr));
    return p;
}

// A CMYK output profile made as shape asks; the caller closes it (or hands it to ProfileBytes).
inline cmsHPROFILE MakeCmykProfile(const TCmykProfile& shape = {})
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    if (!p) return nullptr;
    if (shape.version > 0) cmsSetProfileVersion(p, shape.version);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    if (shape.tables) {
        const int intents = shape.colorimetricToo ? 2 : 1;
        const cmsTagSignature toLabTags[] = {cmsSigAToB0Tag, cmsSigAToB1Tag};
        const cmsTagSignature toInkTags[] = {cmsSigBToA0Tag, cmsSigBToA1Tag};
        for (int i = 0; i < intents; ++i) {
            cmsPipeline* toLab = CmykProfileLut(4, 3, shape.toLab, shape.cargo, shape.toLabGrid);
            cmsPipeline* toInk = CmykProfileLut(3, 4, shape.toInk, shape.cargo, shape.toInkGrid);
            cmsWriteTag(p, toLabTags[i], toLab);
            cmsWriteTag(p, toInkTags[i], toInk);
            cmsPipelineFree(toLab);
            cmsPipelineFree(toInk);
        }
    }
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    if (shape.name) DescribeProfile(p, shape.name);
    return p;
}

inline std::vector<uint8_t> CmykProfileBytes(const TCmykProfile& shape = {})
{
    return ProfileBytes(MakeCmykProfile(shape));
}

} // namespace vesk::test
