// Options and error report of one save of a native document: which codec the pixel tiles use, whether
// pixel entries are written at all or only for changed layers, an open container to write into, the
// progress callback, and the code of the first step that failed.
#pragma once

#include "vesk/core/progress.h"

namespace vesk {

class CPackerEncode;

class CQVISaveInfo
{
public:
    // Codes left in errorCode by the writers; 0 means no failure.
    enum TError : int {
        kErrorNone = 0,
        kErrorJoin = 100,  // joining the description and the container into one file
        kErrorCheck = 200, // the joined file failed its check
        kErrorContainerCreate = 300,
        kErrorContainerWrite = 301,
        kErrorLayerPixels = 500,
    };

    // true: tile records are zlib streams (codec 0); false: snappy blocks (codec 1). Readers take both.
    bool tileCompression = true;
    // false: no pixel or mask entries at all.
    bool writeBinaries = true;
    // true: layers neither edited nor new since the last save get no pixel or mask entry.
    bool editedLayersOnly = false;
    // Set by the first writer that fails and never cleared by them: reset with Init before reuse.
    int errorCode = kErrorNone;
    // An open container that receives the entries instead of a new companion file; not closed by the
    // writers.
    CPackerEncode* container = nullptr;
    TProgressCallback callback = nullptr;

    CQVISaveInfo() = default;
    explicit CQVISaveInfo(TProgressCallback cb) : callback(cb) {}
    CQVISaveInfo(bool compression, TProgressCallback cb) : tileCompression(compression), callback(cb) {}

    // Back to every default, the callback included.
    void Init() { *this = CQVISaveInfo(); }
    // Records code unless an earlier failure already did.
    void Fail(int code)
    {
        if (errorCode == kErrorNone) errorCode = code;
    }
};

} // namespace vesk
