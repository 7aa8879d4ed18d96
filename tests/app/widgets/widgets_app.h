// The test program's Qt application (with widgets), made once.
#pragma once

#include <QApplication>

namespace kv::test {

inline QApplication* WidgetsApp()
{
    static int argc = 1;
    static char name[] = "test_app_widgets";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
    return app;
}

} // namespace kv::test
