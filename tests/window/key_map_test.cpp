// The digit row of the main keyboard, known by where its keys are.

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "window/key_map.h"

namespace {

// One key press: the Qt key and modifiers it reports, its native scan code, and the digit from 0
// to 9 that MainKeyboardDigit should give, or -1 when the key must not count as a digit-row key.
struct TDigitCase {
    const char* Name;
    int QtKey;
    Qt::KeyboardModifiers Modifiers;
    quint32 ScanCode; // evdev code + 8 as X11 and Wayland give it; 0 for a key made by a program
    int Digit;
};

// A scan code from 10 to 19 gives 1 to 9 and then 0, whatever Qt key it types. With scan code 0,
// only a plain Key_0 to Key_9 without the keypad modifier counts. Control does not stop that, but
// Shift+1 arriving as Key_Exclam gives -1.
TEST(KeyMap, TheDigitRowIsKnownByItsScanCodeWhateverItTypes)
{
    const TDigitCase cases[] = {
        {"1", Qt::Key_1, Qt::NoModifier, 10, 1},
        {"Shift+1 on US", Qt::Key_Exclam, Qt::ShiftModifier, 10, 1},
        {"2 on AZERTY", Qt::Key_Eacute, Qt::NoModifier, 11, 2},
        {"9 on AZERTY", Qt::Key_Ccedilla, Qt::NoModifier, 18, 9},
        {"0 on AZERTY", Qt::Key_Agrave, Qt::NoModifier, 19, 0},
        {"Escape, before the row", Qt::Key_Escape, Qt::NoModifier, 9, -1},
        {"minus, after the row", Qt::Key_Minus, Qt::NoModifier, 20, -1},
        {"a 1 from the letter Q's place", Qt::Key_1, Qt::NoModifier, 24, -1},
        {"keypad 1", Qt::Key_1, Qt::KeypadModifier, 87, -1},
        {"keypad 1 without Num Lock", Qt::Key_End, Qt::KeypadModifier, 87, -1},
        {"made by a program: 5", Qt::Key_5, Qt::ControlModifier, 0, 5},
        {"made by a program: 0", Qt::Key_0, Qt::NoModifier, 0, 0},
        {"made by a program: keypad 5", Qt::Key_5, Qt::KeypadModifier, 0, -1},
        {"made by a program: a letter", Qt::Key_A, Qt::NoModifier, 0, -1},
        {"made by a program: Shift+1", Qt::Key_Exclam, Qt::ShiftModifier, 0, -1},
    };
    for (const TDigitCase& test : cases) {
        // The native virtual key and native modifiers are 0 and no text is given, so only the key,
        // the modifiers and the scan code can decide the result.
        const QKeyEvent event(QEvent::KeyPress, test.QtKey, test.Modifiers, test.ScanCode, 0, 0);
        EXPECT_EQ(MainKeyboardDigit(event), test.Digit) << test.Name;
    }
}

} // namespace
