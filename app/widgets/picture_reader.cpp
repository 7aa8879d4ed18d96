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
    const auto megabytes = [](uint64_t bytes) {
        return QString::number((bytes >> 20) + ((bytes & ((uint64_t(1) << 20) - 1)) != 0));
    };
    // One pass: a path that holds "%2" keeps it, where a chain of arg() calls would fill it with a figure.
    return Trans_StrMain(780).arg(QDir::toNativeSeparators(path), QString::number(width),
                                  QString::number(height), megabytes(needed), megabytes(available));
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
    const uint64_t available = vesk::COpenBudget().Available();
    const QString free = QString::number((available >> 20) + ((available & ((uint64_t(1) << 20) - 1)) != 0));
    QMessageBox::warning(parent, QString(), Trans_StrMain(857).arg(QDir::toNativeSeparators(path), free),
                         QMessageBox::Ok);
}
