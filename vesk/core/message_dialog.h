// Message-dialog entry point with a process-wide default title. Nothing calls Show; it shows nothing and
// returns 0. The Qt-free build takes narrow strings.
#pragma once

#include <string>

#include "vesk/core/base.h"

#if VESK_QT
class QPainter;
#endif

namespace vesk {

class NDialog
{
public:
    enum Type {
        TypeInformation,
        TypeWarning,
        TypeError,
        TypeQuestion,
    };
    enum Button {
        ButtonOk,
        ButtonOkCancel,
        ButtonYesNo,
        ButtonYesNoCancel,
    };

    NDialog() = delete;

    static void SetTitle(const nstring& title);
    static nstring Title();

#if VESK_QT
    static int Show(QPainter* painter, const std::wstring& message, const std::wstring& title, Type type,
                    Button buttons);
    static int Show(QPainter* painter, const std::wstring& message, Type type, Button buttons);
#else
    static int Show(void* painter, const std::string& message, const std::string& title, Type type,
                    Button buttons);
    static int Show(void* painter, const std::string& message, Type type, Button buttons);
#endif
};

} // namespace vesk
