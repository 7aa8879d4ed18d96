// One widget application for the whole test program, made by whichever test needs it first (on the
// offscreen platform unless the environment names another). Widgets and the toolkit's fonts need it.
#pragma once

#include <QApplication>
#include <QCoreApplication>

namespace vesk::test {

// False when the program already made a plain, non-widget application.
inline bool WidgetApp()
{
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_engine";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace vesk::test
