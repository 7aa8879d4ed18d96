#include "app/commands/toolkit_read.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/base/image_bands.h"

namespace vesk {

// The picture's file as the reader takes it in; a file, so that the reader still knows the format by its
// suffix. Unbuffered: each read of the decoder is one read here, so the reports follow the decoder's steps.
class CToolkitRead::CFile : public QFile
{
public:
    CFile(const QString& path, CToolkitRead& owner) : QFile(path), owner(owner) {}

protected:
    qint64 readData(char* data, qint64 most) override
    {
        if (!owner.Reached(pos())) return -1;
        return QFile::readData(data, most);
    }

private:
    CToolkitRead& owner;
};

CToolkitRead::CToolkitRead(const QString& path, CImageBands& bands)
    : bands(bands), file(new CFile(path, *this)), reader(file, QByteArray())
{
}

CToolkitRead::~CToolkitRead()
{
    reader.setDevice(nullptr);
    delete file;
}

bool CToolkitRead::Open()
{
    return file->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool CToolkitRead::Reached(int64_t at)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (canceled) return false;
    if (!reporting) return true;
    if (!onWorker) {
        lock.unlock();
        const int64_t length = file->size();
        const bool go = bands.Report(length > 0 ? 99.0 * double(at) / double(length) : 0.0);
        lock.lock();
        if (!go) canceled = true;
        return go;
    }
    ++reads;
    position = at;
    changed.notify_all();
    changed.wait(lock, [&] { return reported >= reads || canceled; });
    return !canceled;
}

bool CToolkitRead::Read(QImage* picture)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (canceled) return false;
        reporting = true;
        onWorker = true;
        done = false;
    }
    bool read = false;
    std::thread worker;
    try {
        worker = std::thread([this, picture, &read] {
            const bool ok = reader.read(picture);
            std::lock_guard<std::mutex> lock(mutex);
            read = ok;
            done = true;
            changed.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the decode runs here, reporting at its reads only.
        {
            std::lock_guard<std::mutex> lock(mutex);
            onWorker = false;
        }
        read = reader.read(picture);
        std::lock_guard<std::mutex> lock(mutex);
        reporting = false;
        return read && !canceled;
    }
    const int64_t length = file->size();
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
        changed.wait_for(lock, std::chrono::milliseconds(kBeatMs), [&] { return done || reported < reads; });
        if (done) break;
        const uint64_t seen = reads;
        const double at = length > 0 ? 99.0 * double(position) / double(length) : 0.0;
        lock.unlock();
        // Once cancelled, the bands answer false without asking the callback again.
        const bool go = bands.Report(at);
        lock.lock();
        if (!go) canceled = true;
        reported = seen;
        changed.notify_all();
    }
    lock.unlock();
    worker.join();
    lock.lock();
    reporting = false;
    onWorker = false;
    return read && !canceled;
}

} // namespace vesk
