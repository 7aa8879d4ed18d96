// A Qt glue object over a data folder of its own: XDG_DATA_HOME points into a temporary folder for the
// test, so nothing is written below the user's home.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "app/glue/vormel_qt.h"
#include "canvas_fixture.h"

namespace vesk::test {

// XDG_DATA_HOME for the whole test program, set before the first AQ call.
inline QString ProgramDataHome()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir();
        qputenv("XDG_DATA_HOME", d->path().toUtf8());
        return d;
    }();
    return dir->path();
}

class DataHomeScope
{
public:
    DataHomeScope() : wasSet(qEnvironmentVariableIsSet("XDG_DATA_HOME")), previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    }
    ~DataHomeScope()
    {
        if (wasSet)
            qputenv("XDG_DATA_HOME", previous);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString Path() const { return dir.path(); }

private:
    bool wasSet;
    QByteArray previous;
    QTemporaryDir dir;
};

} // namespace vesk::test
