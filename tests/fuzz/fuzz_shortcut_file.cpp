// The key-bindings file is edited by hand and copied between machines: any bytes must be read without a
// crash or a hang, and must leave the store with its whole action list.
#include "app/widgets/kestvormel_shortcut.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Shortcut.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CKestvormelShortcut store;
    store.Open(path);
    if (store.actions.size() != CKestvormelShortcut::ActionIds().size()) __builtin_trap();
    for (const CShortcutPattern& p : store.actions) {
        const QString text = store.GetShortcut(p.id);
        // A key text is never read without its record being bound.
        if (!text.isEmpty() && p.key.isEmpty() && p.ctrl + p.shift + p.alt == 0) __builtin_trap();
    }
    return 0;
}
