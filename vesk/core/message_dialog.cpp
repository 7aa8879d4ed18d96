#include "vesk/core/message_dialog.h"

#include <mutex>

namespace vesk {

namespace {

NMutex& TitleMutex()
{
    static NMutex m;
    return m;
}

nstring& DialogTitle()
{
    static nstring title;
    return title;
}

} // namespace

void NDialog::SetTitle(const nstring& title)
{
    std::lock_guard<NMutex> lock(TitleMutex());
    DialogTitle() = title;
}

nstring NDialog::Title()
{
    std::lock_guard<NMutex> lock(TitleMutex());
    return DialogTitle();
}

#if VESK_QT
int NDialog::Show(QPainter*, const std::wstring&, const std::wstring&, Type, Button)
#else
int NDialog::Show(void*, const std::string&, const std::string&, Type, Button)
#endif
{
    return 0;
}

#if VESK_QT
int NDialog::Show(QPainter*, const std::wstring&, Type, Button)
#else
int NDialog::Show(void*, const std::string&, Type, Button)
#endif
{
    return 0;
}

} // namespace vesk
