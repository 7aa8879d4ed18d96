// The toolkit's reader of one picture with the progress of the open. The toolkit decodes a picture in one
// call, and that call can take seconds (the seven passes of a huge interlaced picture): it runs on a thread
// of its own while the calling thread reports to the open's bands, after every read the decoder makes of
// the file and at least every kBeatMs while it decodes without reading, so the bar and the Cancel of the
// open come when their delays have passed and the window keeps painting. A cancelled report fails the
// decoder's next read, and the decode gives up there.
//
// Threads: made, asked and read on one thread; only the decode itself runs on the worker, which the
// calling thread waits for before Read returns. Where no thread can be made the decode runs on the
// calling thread and reports at each of its reads.
#pragma once

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vesk {

class CImageBands;

class CToolkitRead
{
public:
    static constexpr int kBeatMs = 100;

    // bands receive the reports; they outlive the object.
    CToolkitRead(const QString& path, CImageBands& bands);
    ~CToolkitRead();
    CToolkitRead(const CToolkitRead&) = delete;
    CToolkitRead& operator=(const CToolkitRead&) = delete;

    // Opens the file; false when it cannot be read.
    bool Open();
    // The reader on the file, its format known by the file's suffix and its content. Its header questions
    // (size, format) are answered on the calling thread without reports.
    QImageReader& Reader() { return reader; }
    // The decode into picture; an image already made at the size and format of the header is decoded into
    // as it is. False when the decode failed or was cancelled.
    bool Read(QImage* picture);
    bool Canceled() const { return canceled; }

private:
    class CFile;
    // A read of the decoder on the worker: waits until the calling thread has reported it. False when the
    // decode is to stop.
    bool Reached(int64_t position);

    CImageBands& bands;
    CFile* file;
    QImageReader reader;
    std::mutex mutex;
    std::condition_variable changed;
    bool onWorker = false;  // the decode runs on the worker: its reads wait for their report
    bool reporting = false; // Read is running: each read reports
    bool done = false;
    bool canceled = false;
    uint64_t reads = 0;    // reads the decoder made during Read
    uint64_t reported = 0; // of them, those the calling thread has reported
    int64_t position = 0;  // where in the file the last read began
};

} // namespace vesk
