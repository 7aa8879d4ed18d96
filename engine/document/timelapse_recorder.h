// The operation log of a drawing's time-lapse: while recording, commands append their records. The
// document engine holds one and hands it out.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk {

class TimelapseRecorder
{
public:
    struct Record
    {
        enum Kind : int32_t { kLayerActivated = 1, kUndoCommitted = 2, kRedoCommitted = 3 };
        Kind kind = kLayerActivated;
        int32_t value = 0;
    };

    bool Recording() const { return recording; }
    void SetRecording(bool on) { recording = on; }
    // Only while recording.
    void RecordLayerActivated(int layerID)
    {
        if (recording) records.push_back({Record::kLayerActivated, layerID});
    }
    // An applied undo or redo step, only while recording.
    void RecordUndoCommitted()
    {
        if (recording) records.push_back({Record::kUndoCommitted, 0});
    }
    void RecordRedoCommitted()
    {
        if (recording) records.push_back({Record::kRedoCommitted, 0});
    }
    const std::vector<Record>& Records() const { return records; }

private:
    bool recording = false;
    std::vector<Record> records;
};

} // namespace vesk
