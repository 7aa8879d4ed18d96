/*
 * Keeps one unowned pointer and forwards the free functions through it; while it is null they do
 * nothing or return null.
 */
#include "app/widgets/main_services.h"

namespace {

CMainServices* gServices = nullptr;

} // namespace

CMainServices* MainServices()
{
    return gServices;
}

void NSetMainServices(CMainServices* services)
{
    gServices = services;
}

QWidget* Main()
{
    return gServices ? gServices->asWidget() : nullptr;
}

QWidget* MainAsQWidget()
{
    return Main();
}

void MainBenchBegin()
{
    if (gServices) gServices->beginBench();
}

void MainBenchEnd(const QString& text)
{
    // endBench must have somewhere to write; the figure is dropped here.
    uint64_t elapsed = 0;
    if (gServices) gServices->endBench(text, elapsed);
}

void MainBenchAdd(const QString& text)
{
    if (gServices) gServices->addBench(text);
}
