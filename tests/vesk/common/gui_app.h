// One GUI application for the whole test program, made by whichever test needs it first; on the offscreen
// platform unless the environment names another.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>

namespace vesk_test {

inline QGuiApplication* App()
{
    if (QCoreApplication::instance() != nullptr)
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_vesk";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
}

} // namespace vesk_test
