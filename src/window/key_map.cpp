#include "window/key_map.h"

#include <QKeyEvent>

namespace {

// X11 and Wayland give a key's evdev code + 8 as its scan code; the digit
// row 1 to 9 and 0 is evdev 2 to 11.
constexpr quint32 kScanCodeOfDigit1 = 2 + 8;
constexpr quint32 kScanCodeOfDigit0 = 11 + 8;

} // namespace

int MainKeyboardDigit(const QKeyEvent& event)
{
#if defined(Q_OS_LINUX)
    if (const quint32 scanCode = event.nativeScanCode(); scanCode != 0) {
        if (scanCode < kScanCodeOfDigit1 || scanCode > kScanCodeOfDigit0)
            return -1;
        return static_cast<int>(scanCode - kScanCodeOfDigit1 + 1) % 10;
    }
#endif
    // A key made by a program carries no scan code; its key code is all
    // there is to go by.
    if ((event.modifiers() & Qt::KeypadModifier) != 0 || event.key() < Qt::Key_0 || event.key() > Qt::Key_9)
        return -1;
    return event.key() - Qt::Key_0;
}
