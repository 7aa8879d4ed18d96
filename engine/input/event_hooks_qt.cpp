// The process-wide event-compression count and the command table of the canvas input controller.
#include "engine/input/event.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace vesk {

namespace {

std::mutex g_compressionMutex;
int g_compressionCount = 0;

// Compression of high-frequency events (25) and of tablet events (29).
void ApplyCompression(bool on)
{
    if (!QCoreApplication::instance()) return;
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, on);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, on);
}

std::mutex g_commandsMutex;
CDovidEventCommands g_commands;

} // namespace

void CEventCompression::Hold()
{
    std::lock_guard<std::mutex> lock(g_compressionMutex);
    if (g_compressionCount++ == 0) ApplyCompression(false);
}

void CEventCompression::Release()
{
    std::lock_guard<std::mutex> lock(g_compressionMutex);
    if (g_compressionCount == 0) return;
    if (--g_compressionCount == 0) ApplyCompression(true);
}

int CEventCompression::Count()
{
    std::lock_guard<std::mutex> lock(g_compressionMutex);
    return g_compressionCount;
}

const CDovidEventCommands& CDovidEventCommands::Get()
{
    // Registered once at start-up, before any canvas exists; read afterwards without a lock.
    return g_commands;
}

void CDovidEventCommands::Register(const CDovidEventCommands& table)
{
    std::lock_guard<std::mutex> lock(g_commandsMutex);
    g_commands = table;
}

} // namespace vesk
