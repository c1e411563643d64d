// The operator's input on a connected pseudo-terminal: held buttons, presets,
// the number edits, the keyboard map, the wheel and the joystick knob.

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

#include "common/tick.h"
#include "gui/component_helpers.h"
#include "drive_fixture.h"

namespace {

// The literal frame each release or stop is expected to send while the ID edit holds 1. Tests
// compare against it, so a frame-builder change cannot hide in both the expected and the actual
// bytes.
constexpr const char* kStop = "FF 01 00 00 00 00 01";

// Builds the expected frame with the same builder the form uses. Note that the argument order
// differs: pelcoD, code, value, id. Only FrameLength(pelcoD) bytes are formatted, so a Pelco-P
// frame (pelcoD false) compares as its own shorter length. The result is in the same spaced hex
// form that Received returns.
std::string CommandFrame(uint8_t id, uint8_t code, uint8_t value, bool pelcoD = true)
{
    TFrame frame{};
    BuildCommandFrame(frame, pelcoD, code, value, id);
    return Hex(frame.data(), FrameLength(pelcoD));
}

// Delivers an event as the platform does: spontaneous, through the
// application, to the widget under the pointer or with the focus.
void Deliver(QWidget* widget, QEvent& event)
{
    // Marked spontaneous and passed through notify so it travels the route of an event from the
    // window system. Events sent with sendEvent are not spontaneous and could be treated
    // differently by the window's filters.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(widget, &event);
}

void WheelOver(QWidget* widget, int delta)
{
    // The widget's centre in its own coordinates. For example, a 100 by 30 widget gives (50, 15).
    // Its global position is mapped from the same point, so both agree on where the pointer is.
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    // Only the vertical angle delta is set, with no pixel delta, no scroll phase and no inversion.
    // One notch is 120, and a finer wheel sends smaller steps such as 60.
    QWheelEvent event(inside, QPointF(widget->mapToGlobal(inside)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    Deliver(widget, event);
}

// A key as X11 and Wayland deliver it: with the key's scan code (its evdev
// code + 8) and the character the layout gives it; a scan code of 0 is a key
// made by a program.
void Key(QWidget* focus, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0,
         const QString& text = QString())
{
    // The native virtual key and native modifiers stay 0; only the scan code and the text carry
    // the layout's information.
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0, text);
    Deliver(focus, event);
}

void KeyClick(QWidget* focus, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0,
              const QString& text = QString())
{
    // The release repeats every field of the press, as a real key's release would.
    Key(focus, QEvent::KeyPress, key, modifiers, scanCode, text);
    Key(focus, QEvent::KeyRelease, key, modifiers, scanCode, text);
}

// The evdev codes of the keys used here, + 8.
constexpr quint32 kScanDigit1 = 2 + 8;
// Each scan code below is its evdev code plus 8. For example, the 2 on the digit row is 3 + 8 =
// 11.
constexpr quint32 kScanDigit2 = 3 + 8;
constexpr quint32 kScanDigit7 = 8 + 8;
constexpr quint32 kScanDigit8 = 9 + 8;
constexpr quint32 kScanDigit0 = 11 + 8;
// Q lies outside the digit row; one case below makes it type 1 and expects no preset.
constexpr quint32 kScanLetterQ = 16 + 8;
// The keypad codes differ from the digit row's, which lets the window tell keypad 1 and 8 from the
// main 1 and 8 when both type the same text.
constexpr quint32 kScanKeypad1 = 79 + 8;
constexpr quint32 kScanKeypad8 = 72 + 8;

// What a wheel notch or a key could change in the window: every choice,
// page and scroll position, for readable failures.
std::string ChoicesOf(const TFormTarvik& form)
{
    // Every value a stray wheel or key could move, taken into one string. A before-and-after
    // comparison then names the field that changed, and the window's height is included so a
    // resize fails too.
    return "protocol " + std::to_string(form.ComboBoxProtocol->currentIndex()) + ", baud rate " +
           std::to_string(form.ComboBoxSpeed->currentIndex()) + ", top page " +
           std::to_string(form.PageControlTop->currentIndex()) + ", bottom page " +
           std::to_string(form.PageControlBottom->currentIndex()) + ", transport page " +
           std::to_string(form.PageControlPortSettings->currentIndex()) + ", log at " +
           std::to_string(form.Memo->verticalScrollBar()->value()) + ", height " + std::to_string(form.height());
}

// Joystick frames are always built for Pelco-D, so the expected string has kPelcoDFrameLength
// bytes.
std::string PanTiltFrame(uint8_t id, int pan, int tilt)
{
    TFrame frame{};
    BuildPanTiltFrame(frame, true, id, pan, tilt);
    return Hex(frame.data(), kPelcoDFrameLength);
}

// Each test starts connected over the pseudo-terminal with address 1 and speed 32. Most expected
// frames below use 1 and 32 for that reason.
class Input : public TDriveTest {
protected:
    void SetUp() override
    {
        TDriveTest::SetUp();
        // The connection comes before the edits are set, so no frame is waiting when a test starts
        // reading.
        ConnectSerial();
        Form->EditID->setText(QStringLiteral("1"));
        Form->EditSpeed->setText(QStringLiteral("32"));
    }

    // Each movement button is paired with the command code its press must send. Stop, with code 0,
    // is the one button whose release sends nothing further.
    [[nodiscard]] std::vector<std::pair<TSpeedButton*, uint8_t>> SpeedButtons() const
    {
        return {{Form->SpeedButtonStop, 0},       {Form->SpeedButtonLeft, 1},       {Form->SpeedButtonRight, 2},
                {Form->SpeedButtonUp, 3},         {Form->SpeedButtonDown, 4},       {Form->SpeedButtonLeftUp, 5},
                {Form->SpeedButtonLeftDown, 6},   {Form->SpeedButtonRightUp, 7},    {Form->SpeedButtonRightDown, 8},
                {Form->SpeedButtonZoomIn, 9},     {Form->SpeedButtonZoomOut, 10},   {Form->SpeedButtonFocusNear, 11},
                {Form->SpeedButtonFocusFar, 12},  {Form->SpeedButtonIrisOpen, 13},  {Form->SpeedButtonIrisClose, 14}};
    }

    void Wheel(int delta)
    {
        // Unlike WheelOver, this sends the event directly with sendEvent, so it is not
        // spontaneous. It targets a fixed point (150, 150) of GroupBoxMainDriver rather than the
        // widget's centre.
        const QPoint inside(150, 150);
        QWheelEvent event(QPointF(inside), QPointF(Form->GroupBoxMainDriver->mapToGlobal(inside)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Form->GroupBoxMainDriver, &event);
    }

    // A mouse event on the knob at a screen position.
    void Knob(QEvent::Type type, QPoint screen, Qt::MouseButton button = Qt::LeftButton)
    {
        TPanel* knob = Form->PanelJoyButton;
        // A release reports no held buttons, while a press or move reports the given button as
        // held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // A move names no button of its own, only the held ones, as Qt's move events do. The
        // screen position is mapped into the knob's coordinates.
        QMouseEvent event(type, QPointF(knob->mapFromGlobal(screen)), QPointF(screen),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(knob, &event);
    }

    // The knob is 25 by 25, so (12, 12) is its middle. The result is in screen coordinates, the
    // form Knob expects.
    [[nodiscard]] QPoint KnobCentre() const { return Form->PanelJoyButton->mapToGlobal(QPoint(12, 12)); }
};

TEST_F(Input, EverySpeedButtonSendsItsCodeOnAnyMouseButton)
{
    // Alternating left and right presses show that either mouse button drives a speed button.
    int round = 0;
    for (const auto& [button, code] : SpeedButtons()) {
        const Qt::MouseButton mouse = round++ % 2 == 0 ? Qt::LeftButton : Qt::RightButton;
        QTest::mousePress(button, mouse);
        EXPECT_EQ(Received(7), CommandFrame(1, code, 32)) << button->objectName().toStdString();
        QTest::mouseRelease(button, mouse);
        // The stop button (code 0) sends no second stop on its release.
        if (code != 0) {
            EXPECT_EQ(Received(7), kStop) << button->objectName().toStdString();
        }
        // Checks that nothing else arrives after each button, such as a repeated frame from the
        // repeater.
        EXPECT_EQ(NothingMore(30), "") << button->objectName().toStdString();
        // After every release the repeater must be stopped, or it would keep resending the last
        // movement.
        EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
    }
    // Literal frames for two of them, so the table is not only checked
    // against the frame builder.
    QTest::mousePress(Form->SpeedButtonUp, Qt::LeftButton);
    EXPECT_EQ(Received(7), "FF 01 00 08 00 20 29");
    // The stop from releasing Up is not read here. It is still waiting when ZoomIn is pressed, so
    // the next read of 14 bytes holds that stop followed by the zoom frame.
    QTest::mouseRelease(Form->SpeedButtonUp, Qt::LeftButton);
    QTest::mousePress(Form->SpeedButtonZoomIn, Qt::LeftButton);
    EXPECT_EQ(Received(14), std::string(kStop) + " FF 01 00 20 00 00 21");
    QTest::mouseRelease(Form->SpeedButtonZoomIn, Qt::LeftButton);
    EXPECT_EQ(Received(7), kStop);
}

TEST_F(Input, HoldingAButtonRepeatsTheMovementUntilTheRelease)
{
    // With CheckBoxDoubleStopCmd set, a release sends the stop twice. The tail of the byte stream
    // is checked for one or two stops accordingly.
    for (const bool doubleStop : {false, true}) {
        Form->CheckBoxDoubleStopCmd->setChecked(doubleStop);
        QTest::mousePress(Form->SpeedButtonRight, Qt::LeftButton);
        EXPECT_EQ(Received(7), "FF 01 00 02 20 00 23");
        // Holding for 650 ms lets the repeater resend the movement several times; the exact count
        // depends on timing and is not fixed.
        QTest::qWait(650);
        QTest::mouseRelease(Form->SpeedButtonRight, Qt::LeftButton);
        // Everything sent is read at once: up to 1024 bytes, waiting up to 200.
        const std::vector<uint8_t> bytes = Pty.ReadMaster(1024, 200);
        ASSERT_EQ(bytes.size() % 7, 0u);
        const size_t frames = bytes.size() / 7;
        const size_t stops = doubleStop ? 2 : 1;
        // At least the first movement frame plus the stop or stops must be there, or the loop
        // below would check only stops.
        ASSERT_GE(frames, stops + 1) << Hex(bytes);
        for (size_t i = 0; i < frames; ++i)
            EXPECT_EQ(Hex(bytes.data() + 7 * i, 7), i < frames - stops ? "FF 01 00 02 20 00 23" : kStop) << i;
        EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
    }
}

TEST_F(Input, NothingIsSentWhileDisconnected)
{
    // Unchecking CheckBoxConnect disconnects. Every input below must then send nothing and log
    // nothing.
    Form->CheckBoxConnect->setChecked(false);
    MarkLog();
    QTest::mousePress(Form->SpeedButtonUp, Qt::LeftButton);
    QTest::mouseRelease(Form->SpeedButtonUp, Qt::LeftButton);
    QTest::mouseClick(Form->PresetButtons[0], Qt::LeftButton);
    Wheel(120);
    QTest::keyClick(Form.get(), Qt::Key_8, Qt::ControlModifier | Qt::KeypadModifier);
    Knob(QEvent::MouseButtonPress, KnobCentre());
    // A press on the knob while disconnected must not start a drag, so the following move is not a
    // drag either.
    EXPECT_FALSE(Form->JoystickDragging);
    Knob(QEvent::MouseMove, KnobCentre() + QPoint(40, 0));
    Knob(QEvent::MouseButtonRelease, KnobCentre());
    EXPECT_TRUE(NewLogLines().isEmpty()) << NewLogLines().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
    // Connected, a press rewrites the ID edit with the number it used. Disconnected, the edit must
    // stay as set.
    EXPECT_EQ(Form->EditID->text().toStdString(), "1");
}

TEST_F(Input, TheNumbersUsedAreWrittenBackAndOnlyTheirLowBitsSent)
{
    // "$10" is read as hexadecimal, 16, and the press writes it back as "16".
    Form->EditID->setText(QStringLiteral("$10"));
    // 300 does not fit a byte, so only its low eight bits are sent: 300 - 256 = 44. The speed edit
    // keeps "300" as typed.
    Form->EditSpeed->setText(QStringLiteral("300"));
    QTest::mousePress(Form->SpeedButtonLeft, Qt::LeftButton);
    EXPECT_EQ(Received(7), CommandFrame(16, 1, 44));
    EXPECT_EQ(Form->EditID->text().toStdString(), "16");
    EXPECT_EQ(Form->EditSpeed->text().toStdString(), "300");
    // An ID that does not parse counts as 0. The release's stop therefore goes to address 0, and
    // the edit is rewritten to "0".
    Form->EditID->setText(QStringLiteral("x"));
    QTest::mouseRelease(Form->SpeedButtonLeft, Qt::LeftButton);
    EXPECT_EQ(Received(7), CommandFrame(0, 0, 0));
    EXPECT_EQ(Form->EditID->text().toStdString(), "0");
}

TEST_F(Input, SetAndClearApplyToOnePresetClickWhileConnected)
{
    QTest::mouseClick(Form->RadioButtonSetPreset, Qt::LeftButton);
    // Choosing Set changes only the code used by the next preset click.
    EXPECT_EQ(Form->PresetCommandCode, cmdPresetSet);
    QTest::mouseClick(Form->PresetButtons[2], Qt::LeftButton);
    // PresetButtons[2] is preset 3, so the index plus one is the preset number. After this one
    // click the choice falls back to Goto.
    EXPECT_EQ(Received(7), "FF 01 00 03 00 03 07");
    EXPECT_TRUE(Form->RadioButtonGotoPreset->isChecked());
    EXPECT_EQ(Form->PresetCommandCode, cmdPresetGoto);

    QTest::mouseClick(Form->RadioButtonClearPreset, Qt::LeftButton);
    QTest::mouseClick(Form->PresetButtons[14], Qt::LeftButton);
    // PresetButtons[14] is preset 15, cleared because Clear was chosen.
    EXPECT_EQ(Received(7), CommandFrame(1, cmdPresetClear, 15));
    QTest::mouseClick(Form->PresetButtons[0], Qt::LeftButton);
    // The click after Clear goes back to Goto, as after Set.
    EXPECT_EQ(Received(7), CommandFrame(1, cmdPresetGoto, 1));

    // Disconnected, the choice stays for the next click.
    Form->CheckBoxConnect->setChecked(false);
    // Disconnected, a preset click sends nothing and so does not use up the Set choice. Both the
    // radio button and PresetCommandCode keep it.
    QTest::mouseClick(Form->RadioButtonSetPreset, Qt::LeftButton);
    QTest::mouseClick(Form->PresetButtons[4], Qt::LeftButton);
    EXPECT_TRUE(Form->RadioButtonSetPreset->isChecked());
    EXPECT_EQ(Form->PresetCommandCode, cmdPresetSet);
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(Input, TheCustomPresetNumber)
{
    struct TCase {
        const char* Typed;
        const char* EditAfter;
        int Number;
    };
    // The edit clamps values above 255 to 255 and negatives to 0. It keeps "$FF" and "abc" as
    // typed. The button shows and tags 255 for "$FF", and 1 whenever the edit is empty or
    // unreadable.
    const TCase cases[] = {{"", "", 1}, {"300", "255", 255}, {"-4", "0", 0}, {"42", "42", 42}, {"$FF", "$FF", 255},
                           {"abc", "abc", 1}};
    for (const TCase& test : cases) {
        Form->EditCustomPresetN->setText(QString::fromLatin1(test.Typed));
        EXPECT_EQ(Form->EditCustomPresetN->text().toStdString(), test.EditAfter) << test.Typed;
        EXPECT_EQ(Form->ButtonCustomPresetN->text(), QString::number(test.Number)) << test.Typed;
        // The button's tag must follow its text, since both carry the preset number.
        EXPECT_EQ(TagOf(Form->ButtonCustomPresetN), test.Number) << test.Typed;
    }

    Form->EditCustomPresetN->clear();
    // An empty edit still sends preset 1, the button's fallback, and the click leaves the edit
    // empty.
    QTest::mouseClick(Form->ButtonCustomPresetN, Qt::LeftButton);
    EXPECT_EQ(Received(7), CommandFrame(1, cmdPresetGoto, 1));
    EXPECT_EQ(Form->EditCustomPresetN->text().toStdString(), "");

    // Typed digit by digit, 300 turns into 255 at the third.
    QTest::keyClicks(Form->EditCustomPresetN, QStringLiteral("300"));
    EXPECT_EQ(Form->EditCustomPresetN->text().toStdString(), "255");
    QTest::mouseClick(Form->ButtonCustomPresetN, Qt::LeftButton);
    EXPECT_EQ(Received(7), CommandFrame(1, cmdPresetGoto, 255));
}

TEST_F(Input, TheIDShortcutButtonsFillTheIDEdit)
{
    for (int n = 1; n <= 10; ++n) {
        // ChangeIDButtons[n - 1] puts n into the ID edit, from 1 up to 10.
        QTest::mouseClick(Form->ChangeIDButtons[static_cast<size_t>(n - 1)], Qt::LeftButton);
        EXPECT_EQ(Form->EditID->text(), QString::number(n));
    }
    QTest::mousePress(Form->SpeedButtonStop, Qt::LeftButton);
    // The last shortcut clicked was 10, so the stop goes to address 10.
    EXPECT_EQ(Received(7), CommandFrame(10, 0, 0));
    EXPECT_EQ(NothingMore(), ""); // no stop on the release of the stop button
}

TEST_F(Input, TheEditsTakeDigitsAndStepWithTheArrows)
{
    // Disconnected, so the port settings' edits take keys too.
    Form->CheckBoxConnect->setChecked(false);
    Form->EditID->clear();
    // Only digits are taken: letters, the minus sign and the space are dropped, so "1a-2 " leaves
    // "12".
    QTest::keyClicks(Form->EditID, QStringLiteral("1a-2 "));
    EXPECT_EQ(Form->EditID->text().toStdString(), "12");
    QTest::keyClick(Form->EditID, Qt::Key_Backspace);
    EXPECT_EQ(Form->EditID->text().toStdString(), "1");
    Form->EditRemotePort->clear();
    // The remote port edit takes only digits as well, so "8x0" leaves "80".
    QTest::keyClicks(Form->EditRemotePort, QStringLiteral("8x0"));
    EXPECT_EQ(Form->EditRemotePort->text().toStdString(), "80");

    struct TCase {
        QLineEdit* Edit;
        const char* Before;
        Qt::Key Key;
        const char* After;
    };
    // Up and Down step by one within each edit's range: speed 1 to 63, ID and preset 0 to 255,
    // ports 0 to 65535. A value outside the range is first clamped, so 255 with Up gives 63. An
    // empty or unreadable edit counts as 0, then steps.
    const TCase cases[] = {
        {Form->EditSpeed, "255", Qt::Key_Up, "63"},       {Form->EditSpeed, "1", Qt::Key_Down, "1"},
        {Form->EditSpeed, "", Qt::Key_Up, "1"},           {Form->EditSpeed, "10", Qt::Key_Down, "9"},
        {Form->EditID, "255", Qt::Key_Up, "255"},         {Form->EditID, "0", Qt::Key_Down, "0"},
        {Form->EditID, "7", Qt::Key_Up, "8"},             {Form->EditCustomPresetN, "0", Qt::Key_Down, "0"},
        {Form->EditCustomPresetN, "254", Qt::Key_Up, "255"}, {Form->EditLocalPort, "65535", Qt::Key_Up, "65535"},
        {Form->EditRemotePort, "0", Qt::Key_Down, "0"},   {Form->EditRemotePort, "80", Qt::Key_Up, "81"},
        {Form->EditLocalPort, "x", Qt::Key_Down, "0"},
    };
    for (const TCase& test : cases) {
        test.Edit->setText(QString::fromLatin1(test.Before));
        QTest::keyClick(test.Edit, test.Key);
        EXPECT_EQ(test.Edit->text().toStdString(), test.After)
            << test.Edit->objectName().toStdString() << " " << test.Before;
    }
    // The stepped number reaches the preset button through the edit's change.
    EXPECT_EQ(Form->ButtonCustomPresetN->text().toStdString(), "255");
}

TEST_F(Input, TheCtrlKeypadMapDrivesTheMovements)
{
    const Qt::KeyboardModifiers keypad = Qt::ControlModifier | Qt::KeypadModifier;
    // With Ctrl, the keypad digits send the same codes as the speed buttons: for example, 8 sends
    // 3, Up, and 1 sends 6, LeftDown. Plus and minus zoom, and asterisk and slash focus.
    const std::pair<Qt::Key, uint8_t> keys[] = {
        {Qt::Key_1, 6},  {Qt::Key_2, 4},         {Qt::Key_3, 8},         {Qt::Key_4, 1},        {Qt::Key_6, 2},
        {Qt::Key_7, 5},  {Qt::Key_8, 3},         {Qt::Key_9, 7},         {Qt::Key_Plus, 9},     {Qt::Key_Minus, 10},
        {Qt::Key_Asterisk, 12}, {Qt::Key_Slash, 11},
    };
    for (const auto& [key, code] : keys) {
        QTest::keyPress(Form.get(), key, keypad);
        EXPECT_EQ(Received(7), CommandFrame(1, code, 32)) << code;
        QTest::keyRelease(Form.get(), key, keypad);
        EXPECT_EQ(Received(7), kStop) << code;
    }
    // Page Up and Page Down open and close the iris, from the keypad or not.
    QTest::keyPress(Form.get(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Received(7), CommandFrame(1, 13, 32));
    QTest::keyRelease(Form.get(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Received(7), kStop);
    QTest::keyPress(Form.get(), Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Received(7), CommandFrame(1, 14, 32));
    QTest::keyRelease(Form.get(), Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Received(7), kStop);

    // Keypad 5 is the stop, on the press and on the release.
    Form->CheckBoxDoubleStopCmd->setChecked(true);
    // Keypad 5 sends a stop on its press, once. Its release then sends the stop doubled because
    // CheckBoxDoubleStopCmd is set, giving 14 bytes.
    QTest::keyPress(Form.get(), Qt::Key_5, keypad);
    EXPECT_EQ(Received(7), kStop);
    QTest::keyRelease(Form.get(), Qt::Key_5, keypad);
    EXPECT_EQ(Received(14), std::string(kStop) + " " + kStop);

    // Without Ctrl the keys do nothing.
    QTest::keyClick(Form.get(), Qt::Key_8, Qt::KeypadModifier);
    QTest::keyClick(Form.get(), Qt::Key_PageUp);
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(Input, ReleasingCtrlFirstLeavesTheMovementRunning)
{
    QTest::keyPress(Form.get(), Qt::Key_8, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Received(7), CommandFrame(1, 3, 32));
    // The release arrives without Ctrl, so it is not the mapped key's release. The movement keeps
    // running and the repeater stays active.
    QTest::keyRelease(Form.get(), Qt::Key_8, Qt::KeypadModifier);
    EXPECT_TRUE(Form->TimerCommandRepeater->isActive());
    // The repeater keeps the positioner moving.
    QTest::qWait(400);
    EXPECT_EQ(Received(7), CommandFrame(1, 3, 32));
    // Pressing the stop button is what ends the repeater here.
    QTest::mousePress(Form->SpeedButtonStop, Qt::LeftButton);
    EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
}

TEST_F(Input, AKeyForTheFocusedControlIsSeenByTheWindowOnce)
{
    Form->EditID->setText(QStringLiteral("1"));
    // The key goes to the focused edit first. The window must still act on it exactly once: one
    // movement and one stop, with nothing more.
    QTest::keyPress(Form->EditID, Qt::Key_4, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyRelease(Form->EditID, Qt::Key_4, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Received(14), CommandFrame(1, 1, 32) + " " + kStop);
    EXPECT_EQ(NothingMore(), "");
    // The key reached the edit too, which types no digit held with Ctrl.
    EXPECT_EQ(Form->EditID->text().toStdString(), "1");
    // A key the edit does take still arrives there.
    QTest::keyClick(Form->EditID, Qt::Key_5);
    // Without Ctrl the digit is typed into the edit, after the 1 already there.
    EXPECT_EQ(Form->EditID->text().toStdString(), "15");
}

TEST_F(Input, CtrlDigitsGoToPresetsAndFunctionKeysClickTheCustomButtons)
{
    // Ctrl with a digit goes to that preset, and Ctrl+0 goes to preset 10.
    const std::pair<Qt::Key, int> digits[] = {{Qt::Key_1, 1}, {Qt::Key_5, 5}, {Qt::Key_9, 9}, {Qt::Key_0, 10}};
    for (const auto& [key, preset] : digits) {
        QTest::keyClick(Form.get(), key, Qt::ControlModifier);
        EXPECT_EQ(Received(7), CommandFrame(1, cmdPresetGoto, static_cast<uint8_t>(preset))) << preset;
    }

    // One spy per custom command button counts its clicks.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (TButton* button : Form->CustomCommandButtons)
        spies.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    // Ctrl+F1 to Ctrl+F12 click buttons 0 to 11. Ctrl+Home clicks button 0 again, so its count is
    // 2. F3 without Ctrl clicks nothing, and any button past the twelfth stays at 0.
    for (int f = 0; f < 12; ++f)
        QTest::keyClick(Form.get(), static_cast<Qt::Key>(Qt::Key_F1 + f), Qt::ControlModifier);
    QTest::keyClick(Form.get(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(Form.get(), Qt::Key_F3); // no Ctrl
    for (size_t i = 0; i < spies.size(); ++i)
        EXPECT_EQ(spies[i]->count(), i == 0 ? 2 : (i < 12 ? 1 : 0)) << i;
}

TEST_F(Input, EachWheelNotchZoomsAndStops)
{
    // Wheel returns only after the zoom has run at least 190 ms and its stop is sent. This is
    // checked by timing the blocking call.
    QElapsedTimer clock;
    clock.start();
    Wheel(120);
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_EQ(Received(14), CommandFrame(1, cmdZoomTele, 32) + " " + kStop);
    Wheel(-120);
    EXPECT_EQ(Received(14), CommandFrame(1, cmdZoomWide, 32) + " " + kStop);

    // Finer wheels add up to a notch; two notches at once run twice.
    Wheel(60);
    EXPECT_EQ(NothingMore(), "");
    Wheel(60);
    EXPECT_EQ(Received(14), CommandFrame(1, cmdZoomTele, 32) + " " + kStop);
    // Two notches in one event run the zoom and stop twice, 28 bytes in all.
    Wheel(-240);
    const std::string wide = CommandFrame(1, cmdZoomWide, 32) + " " + kStop;
    EXPECT_EQ(Received(28), wide + " " + wide);
    EXPECT_EQ(NothingMore(), "");
}

class InputOnTheShownWindow : public Input {
protected:
    void SetUp() override
    {
        Input::SetUp();
        // Two hundred log lines make the log scrollable, so a stray wheel or key on it would move
        // its scroll bar.
        for (int i = 0; i < 200; ++i)
            Form->LogLine(QStringLiteral("line %1").arg(i));
        // The window is shown and active before any test, since focus and spontaneous delivery
        // need a live window.
        Form->show();
        Form->activateWindow();
        // If the window never becomes active, the tests on this fixture do not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // Where the operator's hand may be: the widget and the bottom page it lies on.
    struct TPlace {
        const char* Name;
        // Functions rather than pointers, because the form is created in SetUp while the table is
        // built without it.
        std::function<QWidget*(TFormTarvik&)> Widget;
        std::function<QWidget*(TFormTarvik&)> BottomPage;
    };

    // Each place is a control where a wheel or key would by default change a choice, page or
    // scroll position. Each is paired with the bottom page that shows it.
    [[nodiscard]] static std::vector<TPlace> ChoicePlaces()
    {
        const auto settings = [](TFormTarvik& form) { return form.TabSheetSettings; };
        const auto messages = [](TFormTarvik& form) { return form.TabSheetMessages; };
        return {
            {"ComboBoxProtocol", [](TFormTarvik& form) -> QWidget* { return form.ComboBoxProtocol; }, settings},
            {"ComboBoxSpeed", [](TFormTarvik& form) -> QWidget* { return form.ComboBoxSpeed; }, settings},
            {"PageControlTop tabs", [](TFormTarvik& form) -> QWidget* { return form.PageControlTop->tabBar(); }, settings},
            {"PageControlBottom tabs", [](TFormTarvik& form) -> QWidget* { return form.PageControlBottom->tabBar(); },
             settings},
            {"PageControlPortSettings tabs",
             [](TFormTarvik& form) -> QWidget* { return form.PageControlPortSettings->tabBar(); }, settings},
            {"Memo", [](TFormTarvik& form) -> QWidget* { return form.Memo->viewport(); }, messages},
            {"Memo scroll bar", [](TFormTarvik& form) -> QWidget* { return form.Memo->verticalScrollBar(); }, messages},
        };
    }

    // Shows the place's bottom page, with the log scrolled half-way.
    QWidget* GoTo(const TPlace& place)
    {
        // The place's page is shown so its widget is visible. The log is set half-way so that a
        // scroll in either direction would change ChoicesOf.
        Form->PageControlBottom->SetActivePage(place.BottomPage(*Form));
        QScrollBar* scroll = Form->Memo->verticalScrollBar();
        scroll->setValue(scroll->maximum() / 2);
        return place.Widget(*Form);
    }
};

TEST_F(InputOnTheShownWindow, AWheelNotchZoomsWithoutChangingTheChoiceUnderThePointer)
{
    // Without a scroll range, an unwanted scroll of the log could not show.
    ASSERT_GT(Form->Memo->verticalScrollBar()->maximum(), 10);
    for (const TPlace& place : ChoicePlaces()) {
        for (const int delta : {-120, 120}) {
            QWidget* widget = GoTo(place);
            const std::string before = ChoicesOf(*Form);
            WheelOver(widget, delta);
            // Each notch over the place must zoom one way and stop, while no choice changes.
            EXPECT_EQ(Received(14), CommandFrame(1, delta > 0 ? cmdZoomTele : cmdZoomWide, 32) + " " + kStop)
                << place.Name << " " << delta;
            EXPECT_EQ(ChoicesOf(*Form), before) << place.Name << " " << delta;
        }
    }
    EXPECT_EQ(NothingMore(), "");
}

// Disconnected, the wheel is not the zoom: the log scrolls as any list does.
TEST_F(InputOnTheShownWindow, DisconnectedTheWheelScrollsTheLog)
{
    // Disconnected, the wheel is left to the log. A notch down (-120) moves the scroll bar towards
    // its end, raising its value.
    Form->CheckBoxConnect->setChecked(false);
    Form->PageControlBottom->SetActivePage(Form->TabSheetMessages);
    QScrollBar* scroll = Form->Memo->verticalScrollBar();
    scroll->setValue(scroll->maximum() / 2);
    const int before = scroll->value();
    WheelOver(Form->Memo->viewport(), -120);
    EXPECT_GT(scroll->value(), before);
    EXPECT_EQ(NothingMore(), "");
}

// The mapped keys with the focus on a list, a page control, the log or an
// edit on a page: the movement starts and stops in the protocol it started
// in, and no choice moves.
TEST_F(InputOnTheShownWindow, AMappedKeyDrivesWithoutChangingTheChoiceWithTheFocus)
{
    std::vector<TPlace> places = ChoicePlaces();
    places.push_back({"Memo itself", [](TFormTarvik& form) -> QWidget* { return form.Memo; },
                      [](TFormTarvik& form) { return form.TabSheetMessages; }});
    places.push_back({"EditID", [](TFormTarvik& form) -> QWidget* { return form.EditID; },
                      [](TFormTarvik& form) { return form.TabSheetSettings; }});
    places.push_back({"EditRemoteHost", [](TFormTarvik& form) -> QWidget* { return form.EditRemoteHost; },
                      [](TFormTarvik& form) { return form.TabSheetSettings; }});
    for (const bool pelcoD : {true, false}) {
        // Index 0 is Pelco-D and 1 Pelco-P. Expected frames and stops are built for the chosen
        // protocol with its own length.
        Form->ComboBoxProtocol->setCurrentIndex(pelcoD ? 0 : 1);
        const size_t length = FrameLength(pelcoD);
        const std::string stop = CommandFrame(1, cmdStop, 0, pelcoD);
        for (const TPlace& place : places) {
            QWidget* widget = GoTo(place);
            // Focus goes to the place's widget, and every key below is delivered to it
            // spontaneously.
            widget->setFocus(Qt::OtherFocusReason);
            const std::string before = ChoicesOf(*Form);
            for (const auto& [key, code] : {std::pair{Qt::Key_PageDown, cmdIrisClose}, std::pair{Qt::Key_PageUp, cmdIrisOpen}}) {
                Key(widget, QEvent::KeyPress, key, Qt::ControlModifier);
                ASSERT_EQ(Received(length), CommandFrame(1, code, 32, pelcoD)) << place.Name;
                Key(widget, QEvent::KeyRelease, key, Qt::ControlModifier);
                ASSERT_EQ(Received(length), stop) << place.Name;
            }
            // Ctrl+Home clicks "Menu", whose command at construction goes to preset 1.
            KeyClick(widget, Qt::Key_Home, Qt::ControlModifier);
            ASSERT_EQ(Received(length), CommandFrame(1, cmdPresetGoto, 1, pelcoD)) << place.Name;
            // Ctrl+2 is given the digit row's scan code, so the window treats it as the key of
            // preset 2.
            KeyClick(widget, Qt::Key_2, Qt::ControlModifier, kScanDigit2, QStringLiteral("2"));
            ASSERT_EQ(Received(length), CommandFrame(1, cmdPresetGoto, 2, pelcoD)) << place.Name;
            // Keypad 8 with the keypad's scan code must move up and stop, and must not go to
            // preset 8.
            KeyClick(widget, Qt::Key_8, Qt::ControlModifier | Qt::KeypadModifier, kScanKeypad8, QStringLiteral("8"));
            ASSERT_EQ(Received(2 * length), CommandFrame(1, cmdUp, 32, pelcoD) + " " + stop) << place.Name;
            ASSERT_EQ(ChoicesOf(*Form), before) << place.Name << (pelcoD ? " Pelco-D" : " Pelco-P");
        }
    }
    EXPECT_EQ(NothingMore(), "");
}

// The key and wheel events a control receives.
class TEventRecorder : public QObject {
public:
    // The recorder watches the control from construction and lets each event through.
    explicit TEventRecorder(QObject* watched) { watched->installEventFilter(this); }
    QStringList Events;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Keys are recorded as their Qt key code in hexadecimal; for example, Qt::Key_4, 0x34, is
        // recorded as "press 34". Wheels are recorded as their vertical angle delta.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            Events.append(QStringLiteral("%1 %2")
                              .arg(event->type() == QEvent::KeyPress ? "press" : "release")
                              .arg(static_cast<QKeyEvent*>(event)->key(), 0, 16));
        else if (event->type() == QEvent::Wheel)
            Events.append(QStringLiteral("wheel %1").arg(static_cast<QWheelEvent*>(event)->angleDelta().y()));
        // Returning false leaves each event to the control, so recording changes nothing the test
        // checks.
        return false;
    }
};

// Neither the keys nor the wheel are consumed: any other control still
// receives them, once.
TEST_F(InputOnTheShownWindow, OtherControlsStillReceiveTheKeysAndTheWheel)
{
    Form->EditID->setFocus(Qt::OtherFocusReason);
    const TEventRecorder edit(Form->EditID);
    // Both keys are sent to the focused edit; the window must act on each, and the edit must still
    // get each event once.
    KeyClick(Form->EditID, Qt::Key_PageDown, Qt::ControlModifier);
    KeyClick(Form->EditID, Qt::Key_4, Qt::ControlModifier | Qt::KeypadModifier, 75 + 8, QStringLiteral("4"));
    EXPECT_EQ(Received(28), CommandFrame(1, cmdIrisClose, 32) + " " + kStop + " " + CommandFrame(1, cmdLeft, 32) + " " +
                                kStop);
    // Each event reaches the edit exactly once: a press and a release for Page Down, then the same
    // for keypad 4.
    EXPECT_EQ(edit.Events, (QStringList{"press 1000017", "release 1000017", "press 34", "release 34"}));

    const TEventRecorder button(Form->SpeedButtonUp);
    // A wheel over a speed button both zooms and still reaches that button, once.
    WheelOver(Form->SpeedButtonUp, 120);
    EXPECT_EQ(Received(14), CommandFrame(1, cmdZoomTele, 32) + " " + kStop);
    EXPECT_EQ(button.Events, QStringList{"wheel 120"});
    EXPECT_EQ(NothingMore(), "");
}

// Ctrl with a key of the main keyboard's digit row goes to its preset
// whatever the layout makes the key type, and whether Shift is held too.
TEST_F(InputOnTheShownWindow, TheDigitRowIsKnownByWhereItsKeysAre)
{
    struct TCase {
        const char* Name;
        int QtKey;
        Qt::KeyboardModifiers Modifiers;
        quint32 ScanCode;
        const char* Text;
        int Preset; // 0: none
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The scan code decides whether a key is on the digit row, and thus which preset it selects.
    // The layout's character does not matter. A 1 typed by the Q key goes nowhere. With scan code
    // 0 the Qt key decides, so Key_2 still gives preset 2 while Shift+2's Key_At gives none.
    const TCase cases[] = {
        {"US 1", Qt::Key_1, ctrl, kScanDigit1, "1", 1},
        {"US Shift+1", Qt::Key_Exclam, ctrlShift, kScanDigit1, "!", 1},
        {"US Shift+8", Qt::Key_Asterisk, ctrlShift, kScanDigit8, "*", 8},
        {"German Shift+7", Qt::Key_Slash, ctrlShift, kScanDigit7, "/", 7},
        {"AZERTY 1", Qt::Key_Ampersand, ctrl, kScanDigit1, "&", 1},
        {"AZERTY 2", Qt::Key_Eacute, ctrl, kScanDigit2, "\u00E9", 2},
        {"AZERTY 0", Qt::Key_Agrave, ctrl, kScanDigit0, "\u00E0", 10},
        {"AZERTY Shift+0", Qt::Key_0, ctrlShift, kScanDigit0, "0", 10},
        {"a 1 typed by another key", Qt::Key_1, ctrl, kScanLetterQ, "1", 0},
        {"made by a program", Qt::Key_2, ctrl, 0, "2", 2},
        {"made by a program, Shift+2", Qt::Key_At, ctrlShift, 0, "@", 0},
    };
    // The focus is on a preset button, so the keys are delivered there rather than to the window.
    Form->PresetButtons[0]->setFocus(Qt::OtherFocusReason);
    for (const TCase& test : cases) {
        KeyClick(Form->PresetButtons[0], test.QtKey, test.Modifiers, test.ScanCode, QString::fromUtf8(test.Text));
        if (test.Preset > 0) {
            EXPECT_EQ(Received(7), CommandFrame(1, cmdPresetGoto, static_cast<uint8_t>(test.Preset))) << test.Name;
        } else {
            EXPECT_EQ(NothingMore(), "") << test.Name;
        }
    }
}

// The keypad keeps its movements with a scan code too, whatever it types.
TEST_F(InputOnTheShownWindow, TheKeypadDigitsDriveAndGoToNoPreset)
{
    // Keypad 1 with its scan code and the text "1" moves left and down and stops. It must not go
    // to preset 1.
    KeyClick(Form.get(), Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, kScanKeypad1, QStringLiteral("1"));
    EXPECT_EQ(Received(14), CommandFrame(1, cmdLeftDown, 32) + " " + kStop);
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(Input, TheJoystickScalesTheDisplacementToSpeeds)
{
    const QPoint origin = KnobCentre();
    // A left press on the knob starts the drag, hides the cursor and colours the knob with the
    // palette's button text colour.
    Knob(QEvent::MouseButtonPress, origin);
    ASSERT_TRUE(Form->JoystickDragging);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(Form->PanelJoyButton->Color(), QApplication::palette().color(QPalette::ButtonText));

    struct TCase {
        QPoint Offset;
        int Pan;
        int Tilt;
        QPoint Knob;
    };
    // The knob rests at (83, 83) and follows the pointer up to 81 pixels from the centre, so an
    // offset of 200 leaves it at 164. Up to 7 pixels sends zero speed. Eight sends 1 and 80 sends
    // 63. Beyond 80 sends 255, with each axis signed by its direction.
    const TCase cases[] = {
        {{6, 0}, 0, 0, {83, 83}},       {{7, 0}, 0, 0, {90, 83}},        {{8, 0}, 1, 0, {91, 83}},
        {{80, 0}, 63, 0, {163, 83}},    {{81, 0}, 255, 0, {164, 83}},    {{200, 0}, 255, 0, {164, 83}},
        {{-8, 0}, -1, 0, {75, 83}},     {{0, -80}, 0, -63, {83, 3}},     {{-81, 81}, -255, 255, {2, 164}},
        {{40, -40}, 29, -29, {123, 43}},
    };
    for (const TCase& test : cases) {
        // Moving the last send tick 100 ms back lets each move send a frame instead of waiting out
        // the send interval.
        Form->JoystickLastSendTick = GetTickCount() - 100; // the send interval has passed
        Knob(QEvent::MouseMove, origin + test.Offset);
        EXPECT_EQ(Received(7), PanTiltFrame(1, test.Pan, test.Tilt)) << test.Offset.x() << "," << test.Offset.y();
        EXPECT_EQ(Form->PanelJoyButton->pos(), test.Knob) << test.Offset.x() << "," << test.Offset.y();
        EXPECT_EQ(Form->PanelJoyButton->size(), QSize(25, 25));
    }

    // Within 100 ms of the last frame the knob moves but nothing is sent.
    Knob(QEvent::MouseMove, origin + QPoint(20, 0));
    EXPECT_EQ(Form->PanelJoyButton->pos(), QPoint(103, 83));
    EXPECT_EQ(NothingMore(50), "");

    Form->CheckBoxDoubleStopCmd->setChecked(true);
    // The release sends two stops because CheckBoxDoubleStopCmd is set. It returns the knob to
    // rest, restores the cursor and the knob's colour, and stops the repeater.
    Knob(QEvent::MouseButtonRelease, origin + QPoint(20, 0));
    EXPECT_EQ(Received(14), std::string(kStop) + " " + kStop);
    EXPECT_FALSE(Form->JoystickDragging);
    EXPECT_EQ(Form->PanelJoyButton->pos(), QPoint(83, 83));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Form->PanelJoyButton->Color(), ButtonFaceColor());
    EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
}

TEST_F(Input, OnlyTheLeftButtonDragsButAnyReleaseStops)
{
    // A right press does not start a drag or hide the cursor, and a move with it leaves the knob
    // at rest.
    Knob(QEvent::MouseButtonPress, KnobCentre(), Qt::RightButton);
    EXPECT_FALSE(Form->JoystickDragging);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Knob(QEvent::MouseMove, KnobCentre() + QPoint(30, 0), Qt::RightButton);
    EXPECT_EQ(Form->PanelJoyButton->pos(), QPoint(83, 83));
    // Any release on the knob sends a stop, even without a drag.
    Knob(QEvent::MouseButtonRelease, KnobCentre(), Qt::RightButton);
    EXPECT_EQ(Received(7), kStop);
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(Input, AFailedJoystickSendEndsTheDrag)
{
    const QPoint origin = KnobCentre();
    Knob(QEvent::MouseButtonPress, origin);
    // The port is closed under the form, so the next drag move fails to send.
    Form->SerialPort.Close();
    Knob(QEvent::MouseMove, origin + QPoint(30, 0));
    // The failed send ends the drag as a release would: the knob is back at rest and the cursor
    // restored. It also unchecks CheckBoxConnect.
    EXPECT_FALSE(Form->JoystickDragging);
    EXPECT_EQ(Form->PanelJoyButton->pos(), QPoint(83, 83));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Form->CheckBoxConnect->isChecked());
    const QStringList lines = NewLogLines();
    // The failure is logged as "Command not sent." exactly once, and the last new line is "Port
    // not connected."
    EXPECT_EQ(lines.count(QStringLiteral("Command not sent.")), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.last().toStdString(), "Port not connected.");
}

TEST_F(Input, ThePanesShowTheirCentreCross)
{
    // Both panes must draw the same cross. Every position is 2 plus an offset, and the background
    // colour is taken at (42, 22), away from both lines.
    for (TPanel* pane : {Form->PanelJoyPane, Form->PanelAnalyzerPane}) {
        const QImage image = pane->grab().toImage();
        const QColor background = image.pixelColor(2 + 40, 2 + 20);
        // The vertical line is one pixel wide at 93 and the horizontal one at 93. The pixels at 92
        // and 94 beside them must be background.
        EXPECT_EQ(image.pixelColor(2 + 93, 2 + 20), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(2 + 20, 2 + 93), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(2 + 92, 2 + 20), background);
        EXPECT_EQ(image.pixelColor(2 + 20, 2 + 94), background);
        // The vertical line still runs at 186, so it spans the pane's height rather than stopping
        // near the centre.
        EXPECT_EQ(image.pixelColor(2 + 93, 2 + 186), QColor(Qt::black));
    }
}

} // namespace
