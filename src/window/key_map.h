#pragma once

class QKeyEvent;

// The digit, 0 to 9, of a key of the main keyboard's digit row, or -1 for
// any other key. The key is known by where it is, not by what it types, so
// Shift and layouts whose digit row types other characters (AZERTY) leave
// the map the same, as Windows' virtual-key codes do.
[[nodiscard]] int MainKeyboardDigit(const QKeyEvent& event);
