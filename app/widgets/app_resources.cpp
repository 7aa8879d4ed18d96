#include "app/widgets/app_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitAppQrc()
{
    Q_INIT_RESOURCE(app);
    Q_INIT_RESOURCE(icons);
}

void NInitAppResources()
{
    static const bool done = (InitAppQrc(), true);
    (void)done;
}
