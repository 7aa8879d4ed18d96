#include "app/widgets/picture_reader.h"

#include <QDir>
#include <QMessageBox>

#include <atomic>

#include "app/strings/main_texts.h"
#include "engine/base/open_memory.h"

namespace {

std::atomic<TPictureReader> g_reader{nullptr};
std::atomic<TPictureRowsReader> g_rowsReader{nullptr};

} // namespace

void NSetPictureReader(TPictureReader reader)
{
    g_reader.store(reader, std::memory_order_release);
}

bool NReadPicture(QWidget* parent, const QString& path, const TPictureUse& use, QString* lost, bool* said)
{
    *said = false;
    lost->clear();
    const TPictureReader reader = g_reader.load(std::memory_order_acquire);
    return reader && reader(parent, path, use, lost, said);
}

void NSetPictureRowsReader(TPictureRowsReader reader)
{
    g_rowsReader.store(reader, std::memory_order_release);
}

bool NReadPictureRows(QWidget* parent, const QString& path, const vesk::TBandRows& rows, QString* lost,
                      bool* said)
{
    *said = false;
    lost->clear();
    const TPictureRowsReader reader = g_rowsReader.load(std::memory_order_acquire);
    return reader && reader(parent, path, rows, lost, said);
}

bool NMemoryFigures(uint64_t needed, uint64_t available, QString* need, QString* free)
{
    // A need at or under what was free explains nothing: an allocation failed where the count said there
    // was room, so one of the two figures is not what the process had.
    if (needed <= available) return false;
    constexpr uint64_t kMB = uint64_t(1) << 20;
    // The need up, what is free down: a need a byte past what is free reads as more than it in any room.
    *need = QString::number(needed / kMB + (needed % kMB != 0));
    *free = QString::number(available / kMB);
    return true;
}

QString NLayersLeftOutText(const QString& path, int opened, int leftOut, int limit)
{
    // The count left out takes the form its language gives it; one pass, so that a name holding "%2" keeps
    // it.
    return Trans_StrMain(Trans_StrMainCountForm(leftOut, 985, 1060, 749))
        .arg(QString::number(opened), QString::number(opened + leftOut), QDir::toNativeSeparators(path),
             QString::number(limit), QString::number(leftOut));
}

QString NOpenMemoryText(const QString& path, int width, int height, uint64_t needed, uint64_t available)
{
    const QString file = QDir::toNativeSeparators(path);
    QString need, free;
    if (!NMemoryFigures(needed, available, &need, &free)) return Trans_StrMain(870).arg(file);
    // One pass: a path that holds "%2" keeps it, where a chain of arg() calls would fill it with a figure.
    return Trans_StrMain(780).arg(file, QString::number(width), QString::number(height), need, free);
}

bool NOpenMemoryFits(QWidget* parent, const QString& path, int width, int height, uint64_t bytes)
{
    vesk::COpenBudget budget;
    if (budget.Take(bytes)) return true;
    QMessageBox::warning(parent, QString(),
                         NOpenMemoryText(path, width, height, budget.Needed(), budget.Available()),
                         QMessageBox::Ok);
    return false;
}

void NSayOutOfMemory(QWidget* parent, const QString& path)
{
    // Down, as every figure of what is free.
    const QString free = QString::number(vesk::COpenBudget().Available() >> 20);
    QMessageBox::warning(parent, QString(), Trans_StrMain(857).arg(QDir::toNativeSeparators(path), free),
                         QMessageBox::Ok);
}
