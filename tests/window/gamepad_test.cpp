// Driving from SDL's virtual game controllers and joysticks through the real
// window, connected to a pseudo-terminal: the frames each default binding
// puts on the line in both protocols, the stick's dead zone, scale and
// spacing, the stops, rebinding, the settings kept over a restart, a plain
// three-axis joystick, and a station with no controller at all.

#include <QTableWidget>

#include <algorithm>
#include <functional>

#include "common/ini_file.h"
#include "common/tick.h"
#include "window/gamepad_view.h"
#include "drive_fixture.h"
#include "station_fixture.h"
#include "support/virtual_gamepad.h"

namespace {

// Builds the expected bytes into a zeroed frame and shows only the protocol's frame length as hex,
// the same text TLine produces from the line. BuildCommandFrame takes code, value, then ID, unlike
// this helper's ID, code, value.
std::string CommandFrame(bool pelcoD, uint8_t id, uint8_t code, uint8_t value)
{
    TFrame frame{};
    BuildCommandFrame(frame, pelcoD, code, value, id);
    return Hex(frame.data(), FrameLength(pelcoD));
}

// Pan and tilt are signed: the tables below pair a stick pushed left with -255 pan and a stick
// pushed up with -255 tilt.
std::string PanTiltFrame(bool pelcoD, uint8_t id, int pan, int tilt)
{
    TFrame frame{};
    BuildPanTiltFrame(frame, pelcoD, id, pan, tilt);
    return Hex(frame.data(), FrameLength(pelcoD));
}

// An axis value a knob displacement of `pixels` stands for, a little past
// the value that rounds to it.
int AxisFor(int pixels)
{
    // Scales pixels out of 81 onto the axis range and adds 100 away from centre so the window's
    // rounding lands on `pixels`, not one short. Example: 40 gives 1310680 / 81 = 16181, plus 100
    // = 16281; 0 stays 0.
    const int value = pixels * 32767 / 81 + (pixels < 0 ? -100 : pixels > 0 ? 100 : 0);
    // 81 would give 32767 + 100 and -81 would give -32867, both outside the 16-bit axis range, so
    // they are clamped to 32767 and -32768.
    return std::clamp(value, -32768, 32767);
}

// The window runs while the test waits on the line: frames reach it only
// from the window's own poll.
class TLine {
public:
    // Keeps a reference, so the pseudo-terminal pair must outlive the line. The frame length is
    // fixed, which is why each protocol gets its own TLine.
    TLine(const TPtyPair& pty, size_t frameLength) : Pty(pty), FrameLengthValue(frameLength) {}

    // Frames until `done` is satisfied with them, or the time-out.
    std::vector<std::string> Until(const std::function<bool(const std::vector<std::string>&)>& done,
                                   int timeoutMs = 3000)
    {
        // The wait runs the event loop, letting the window's timers poll and send. Its result is
        // ignored: on a time-out the caller judges what came back.
        std::vector<std::string> frames;
        (void)QTest::qWaitFor(
            [&] {
                Take(frames);
                return done(frames);
            },
            timeoutMs);
        // One more read after the wait picks up bytes written after the last check.
        Take(frames);
        return frames;
    }

    // The next `count` frames.
    std::vector<std::string> Next(size_t count, int timeoutMs = 3000)
    {
        // Stops at the first moment `count` or more frames have arrived; any extra frames read in
        // the same pass are returned too.
        return Until([count](const std::vector<std::string>& frames) { return frames.size() >= count; }, timeoutMs);
    }

    // What has reached the line so far. The port writes a frame before the
    // poll that sent it returns, so after a poll it is here.
    std::vector<std::string> SoFar()
    {
        // Runs no event loop: only bytes already written are read.
        std::vector<std::string> frames;
        Take(frames);
        return frames;
    }

private:
    // Reads whatever waits without blocking and splits it purely by length, keeping a partial
    // frame in Pending for the next call. Example: a 7-byte Pelco-D frame arriving as 10 bytes
    // gives one frame now and leaves 3 bytes waiting.
    void Take(std::vector<std::string>& frames)
    {
        const std::vector<uint8_t> bytes = Pty.ReadMaster(4096, 0);
        Pending.insert(Pending.end(), bytes.begin(), bytes.end());
        while (Pending.size() >= FrameLengthValue) {
            frames.push_back(Hex(Pending.data(), FrameLengthValue));
            Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(FrameLengthValue));
        }
    }

    const TPtyPair& Pty;
    size_t FrameLengthValue;
    // Bytes read but not yet a whole frame; they carry over between calls.
    std::vector<uint8_t> Pending;
};

// Joins frames with " | " so a failure shows the whole sequence on one line.
std::string Joined(const std::vector<std::string>& frames)
{
    std::string text;
    for (const std::string& frame : frames)
        text += (text.empty() ? "" : " | ") + frame;
    return text;
}

// What the window shares with the settings fixture: SDL held up by the test,
// virtual devices, and waiting for the window to take one into use.
template <typename Base>
class TGamepadFixture : public Base {
protected:
    // In use means the reader has opened this very device, matched by its instance id, and the
    // window holds a state for it. Waits up to 5 s.
    void WaitInUse(const TVirtualGamepad& device)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto opened = this->Form->GamepadReader->Opened();
                return opened && opened->InstanceId == device.InstanceId() && this->Form->GamepadState;
            },
            5000));
    }

    void WaitNoneInUse()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !this->Form->GamepadReader->Opened(); }, 5000));
    }

    // Runs the window until it has polled the device twice more: the first
    // poll to start after a change sees it, the second whatever that one
    // left for later. However slow the machine, the window had its chance.
    void WaitPolls()
    {
        // Counts from the current number of polls, so polls that finished before the call do not
        // count.
        const uint64_t until = this->Form->GamepadPolls + 2;
        ASSERT_TRUE(QTest::qWaitFor([&] { return this->Form->GamepadPolls >= until; }, 10000)) << "the poll stalled";
    }

    // What the line got by the time the window has had its chance.
    std::vector<std::string> AfterPolls(TLine& line)
    {
        WaitPolls();
        return line.SoFar();
    }

    // The log lines that mention the gamepad, from the mark on.
    [[nodiscard]] QStringList GamepadLogLines() const
    {
        // Keeps only lines containing "Gamepad", compared case-sensitively, from the log mark on.
        return this->NewLogLines().filter(QStringLiteral("Gamepad"));
    }

    // A member, so SDL is up before SetUp builds the window and down only after the fixture ends.
    TSdlForTests Sdl;
};

// Every test here starts connected, with ID 1, speed 32 (0x20 in the frames) and the double stop
// on, hence the 32s and the two stops expected below.
class Gamepad : public TGamepadFixture<TDriveTest> {
protected:
    void SetUp() override
    {
        TGamepadFixture<TDriveTest>::SetUp();
        ConnectSerial();
        Form->EditID->setText(QStringLiteral("1"));
        Form->EditSpeed->setText(QStringLiteral("32"));
        Form->CheckBoxDoubleStopCmd->setChecked(true);
    }

    // Index 0 of the protocol box is Pelco-D, index 1 Pelco-P.
    void UseProtocol(bool pelcoD) { Form->ComboBoxProtocol->setCurrentIndex(pelcoD ? 0 : 1); }

    // A movement: its frame, then, once let go, its repetitions (if it was
    // held long enough) and the stops.
    void ExpectHeld(TLine& line, const std::function<void()>& press, const std::function<void()>& release,
                    const std::string& movement, const std::string& stop, int stops, const std::string& what)
    {
        // The first frame after the press must be the movement; after release the wait ends once
        // the last `stops` frames are all stops. Everything before them must be repetitions of the
        // movement, and afterwards the line stays quiet and the repeater is off.
        press();
        const std::vector<std::string> first = line.Next(1);
        ASSERT_EQ(first.size(), 1u) << what;
        EXPECT_EQ(first[0], movement) << what;
        release();
        const std::vector<std::string> rest = line.Until([&](const std::vector<std::string>& frames) {
            return frames.size() >= static_cast<size_t>(stops) && frames.back() == stop &&
                   std::count(frames.end() - stops, frames.end(), stop) == stops;
        });
        ASSERT_GE(rest.size(), static_cast<size_t>(stops)) << what << ": " << Joined(rest);
        for (size_t i = 0; i < rest.size(); ++i)
            EXPECT_EQ(rest[i], i + stops < rest.size() ? movement : stop) << what << ": " << Joined(rest);
        EXPECT_TRUE(AfterPolls(line).empty()) << what;
        EXPECT_FALSE(Form->TimerCommandRepeater->isActive()) << what;
    }
};

TEST_F(Gamepad, ALineInTheLogWhenAControllerArrivesOrGoes)
{
    {
        // The pad lives only in this block; once it is destroyed the test waits until the window
        // has nothing open.
        TVirtualGamepad pad = TVirtualGamepad::Controller("Arcade Pad");
        WaitInUse(pad);
        EXPECT_EQ(GamepadLogLines(), QStringList{QStringLiteral("Gamepad connected: Arcade Pad.")});
        EXPECT_EQ(Form->ComboBoxGamepad->currentText(), "Arcade Pad");
        EXPECT_TRUE(Form->ComboBoxGamepad->isEnabled());
        // A controller in use is polled at kGamepadPollMs; with none the timer drops to
        // kGamepadIdlePollMs.
        EXPECT_EQ(Form->TimerGamepad->interval(), TFormTarvik::kGamepadPollMs);
    }
    WaitNoneInUse();
    EXPECT_EQ(GamepadLogLines(), (QStringList{QStringLiteral("Gamepad connected: Arcade Pad."),
                                              QStringLiteral("Gamepad disconnected: Arcade Pad.")}));
    EXPECT_EQ(Form->ComboBoxGamepad->count(), 0);
    EXPECT_FALSE(Form->ComboBoxGamepad->isEnabled());
    EXPECT_EQ(Form->TimerGamepad->interval(), TFormTarvik::kGamepadIdlePollMs);
    // Nothing moved, so nothing was sent.
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(Gamepad, EveryDefaultBindingOfAGameControllerInBothProtocols)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    for (const bool pelcoD : {true, false}) {
        UseProtocol(pelcoD);
        // A new line for each protocol, since the frame length changes with it.
        TLine line(Pty, FrameLength(pelcoD));
        const std::string stop = CommandFrame(pelcoD, 1, cmdStop, 0);
        const std::string protocol = pelcoD ? "Pelco-D " : "Pelco-P ";

        struct TAxisCase {
            int Axis;
            int Value;
            int Rest;
            std::string Movement;
        };
        // A trigger rests at kTriggerReleased, not at 0, so releasing one goes back to that value.
        constexpr int kReleased = TVirtualGamepad::kTriggerReleased;
        // Full stick deflections give pan or tilt speed 255 whatever the window's speed box says;
        // zoom by stick or trigger uses the box's 32.
        const TAxisCase axes[] = {
            {SDL_CONTROLLER_AXIS_LEFTX, 32767, 0, PanTiltFrame(pelcoD, 1, 255, 0)},
            {SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, PanTiltFrame(pelcoD, 1, -255, 0)},
            {SDL_CONTROLLER_AXIS_LEFTY, -32768, 0, PanTiltFrame(pelcoD, 1, 0, -255)},
            {SDL_CONTROLLER_AXIS_LEFTY, 32767, 0, PanTiltFrame(pelcoD, 1, 0, 255)},
            {SDL_CONTROLLER_AXIS_RIGHTY, -32768, 0, CommandFrame(pelcoD, 1, cmdZoomTele, 32)},
            {SDL_CONTROLLER_AXIS_RIGHTY, 32767, 0, CommandFrame(pelcoD, 1, cmdZoomWide, 32)},
            {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, kReleased, CommandFrame(pelcoD, 1, cmdZoomTele, 32)},
            {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, kReleased, CommandFrame(pelcoD, 1, cmdZoomWide, 32)},
        };
        for (const TAxisCase& test : axes) {
            const std::string what = protocol + "axis " + std::to_string(test.Axis) + " at " + std::to_string(test.Value);
            ExpectHeld(
                line, [&] { pad.SetAxis(test.Axis, test.Value); }, [&] { pad.SetAxis(test.Axis, test.Rest); },
                test.Movement, stop, 2, what);
        }

        struct TButtonCase {
            int Button;
            uint8_t Code;
        };
        const TButtonCase buttons[] = {
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, cmdFocusFarBit},   // focus near
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, cmdFocusNearBit}, // focus far
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, cmdIrisClose},
            {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, cmdIrisOpen},
        };
        // Each default button binding gives its command at the window's speed and two stops on
        // release.
        for (const TButtonCase& test : buttons) {
            const std::string what = protocol + "button " + std::to_string(test.Button);
            ExpectHeld(
                line, [&] { pad.SetButton(test.Button, true); }, [&] { pad.SetButton(test.Button, false); },
                CommandFrame(pelcoD, 1, test.Code, 32), stop, 2, what);
        }

        // A, B, X, Y go to presets 1 to 4, and set them with Back held; no stop follows.
        const int presetButtons[] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
                                     SDL_CONTROLLER_BUTTON_Y};
        // Each preset press sends exactly one frame with the preset number as its value, and
        // releasing it sends no stop; with Back held the same buttons set instead of go to.
        for (const bool back : {false, true}) {
            pad.SetButton(SDL_CONTROLLER_BUTTON_BACK, back);
            for (uint8_t n = 1; n <= 4; ++n) {
                pad.SetButton(presetButtons[n - 1], true);
                const std::vector<std::string> frames = line.Next(1);
                ASSERT_EQ(frames.size(), 1u) << protocol << "preset " << int(n);
                EXPECT_EQ(frames[0], CommandFrame(pelcoD, 1, back ? cmdPresetSet : cmdPresetGoto, n));
                pad.SetButton(presetButtons[n - 1], false);
                EXPECT_TRUE(AfterPolls(line).empty()) << protocol << "preset " << int(n);
            }
        }
        // Back is let go so it cannot turn later presses into sets.
        pad.SetButton(SDL_CONTROLLER_BUTTON_BACK, false);
        // The preset choice of the window is left as it was.
        EXPECT_TRUE(Form->RadioButtonGotoPreset->isChecked());

        // Start sends one stop.
        pad.SetButton(SDL_CONTROLLER_BUTTON_START, true);
        EXPECT_EQ(line.Next(1), std::vector<std::string>{stop}) << protocol;
        pad.SetButton(SDL_CONTROLLER_BUTTON_START, false);
        EXPECT_TRUE(AfterPolls(line).empty()) << protocol;

        // Buttons with no default do nothing.
        for (const int button : {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_GUIDE,
                                 SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_MISC1}) {
            // Pressed and released one at a time; after each press the window must have polled
            // twice with nothing on the line.
            pad.SetButton(button, true);
            EXPECT_TRUE(AfterPolls(line).empty()) << protocol << "button " << button;
            pad.SetButton(button, false);
        }
        EXPECT_TRUE(AfterPolls(line).empty()) << protocol;
    }
}

// The same window but ID 7, speed 20 and a single stop, taken at the moment of the press.
TEST_F(Gamepad, TheIDAndTheSpeedOfButtonMovementsComeFromTheWindow)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    // With the double stop off, each release here expects one stop.
    Form->CheckBoxDoubleStopCmd->setChecked(false);
    Form->EditID->setText(QStringLiteral("7"));
    Form->EditSpeed->setText(QStringLiteral("20"));
    TLine line(Pty, kPelcoDFrameLength);
    ExpectHeld(
        line, [&] { pad.SetButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true); },
        [&] { pad.SetButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false); }, CommandFrame(true, 7, cmdFocusFarBit, 20),
        CommandFrame(true, 7, cmdStop, 0), 1, "focus near, single stop");
    // The stick's speed is its own.
    ExpectHeld(
        line, [&] { pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, AxisFor(40)); },
        [&] { pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0); }, PanTiltFrame(true, 7, 0, 29),
        CommandFrame(true, 7, cmdStop, 0), 1, "tilt down");
}

// The radio buttons in the window choose nothing for the controller: A always goes to preset 1,
// and Back with Y always sets preset 4.
TEST_F(Gamepad, PresetButtonsGoToTheirPresetWhateverTheWindowsPresetChoice)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    TLine line(Pty, kPelcoDFrameLength);
    for (QRadioButton* choice : {Form->RadioButtonSetPreset, Form->RadioButtonClearPreset}) {
        choice->setChecked(true);
        pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
        EXPECT_EQ(line.Next(1), std::vector<std::string>{CommandFrame(true, 1, cmdPresetGoto, 1)})
            << choice->text().toStdString();
        pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
        // Back held sets, whatever the window says.
        pad.SetButton(SDL_CONTROLLER_BUTTON_BACK, true);
        pad.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
        EXPECT_EQ(line.Next(1), std::vector<std::string>{CommandFrame(true, 1, cmdPresetSet, 4)})
            << choice->text().toStdString();
        pad.SetButton(SDL_CONTROLLER_BUTTON_Y, false);
        pad.SetButton(SDL_CONTROLLER_BUTTON_BACK, false);
        EXPECT_TRUE(AfterPolls(line).empty());
        // The window's choice waits for the operator's next click.
        EXPECT_TRUE(choice->isChecked());
    }
}

// A deflection of 6 or 7 pixels sends nothing; the table then pairs pixels with pan speeds: 8 is
// the first to move at speed 1, 40 gives 29, 80 gives 63, and 81, the full deflection, jumps to
// 255.
TEST_F(Gamepad, TheDeadZoneAndTheSpeedScaleOfTheJoystickPane)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    TLine line(Pty, kPelcoDFrameLength);

    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, AxisFor(6));
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, AxisFor(-7));
    EXPECT_TRUE(AfterPolls(line).empty()) << "inside the dead zone and at speed 0";

    // Each deflection reaches the line in turn; a held one is repeated.
    const std::pair<int, int> steps[] = {{8, 1}, {-8, -1}, {40, 29}, {80, 63}, {81, 255}, {-81, -255}};
    for (const auto& [pixels, speed] : steps) {
        pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, AxisFor(pixels));
        const std::string expected = PanTiltFrame(true, 1, speed, 0);
        const std::vector<std::string> frames =
            line.Until([&](const std::vector<std::string>& seen) { return !seen.empty() && seen.back() == expected; });
        ASSERT_FALSE(frames.empty()) << pixels;
        EXPECT_EQ(frames.back(), expected) << pixels << ": " << Joined(frames);
    }
    // The last step, -81, is still held, so the repeater runs and sends the same frame again
    // within 2 s.
    EXPECT_TRUE(Form->TimerCommandRepeater->isActive());
    const std::vector<std::string> repeated = line.Next(1, 2000);
    EXPECT_EQ(repeated, std::vector<std::string>{PanTiltFrame(true, 1, -255, 0)}) << "the repeater";

    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    const std::string stop = CommandFrame(true, 1, cmdStop, 0);
    // Centering both axes must end in two stops in a row, after which the repeater is off.
    const std::vector<std::string> end = line.Until([&](const std::vector<std::string>& seen) {
        return seen.size() >= 2 && seen[seen.size() - 1] == stop && seen[seen.size() - 2] == stop;
    });
    ASSERT_GE(end.size(), 2u);
    EXPECT_EQ(end.back(), stop);
    EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
}

TEST_F(Gamepad, AControllerAtRestIsPolledLessOftenUntilItMoves)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    TLine line(Pty, kPelcoDFrameLength);
    // A controller left alone is polled at kGamepadRestPollMs; the test allows 15 s for that to
    // happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->TimerGamepad->interval() == TFormTarvik::kGamepadRestPollMs; },
                                15000))
        << "a controller left alone rests";

    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, AxisFor(81));
    const std::string expected = PanTiltFrame(true, 1, 255, 0);
    const std::vector<std::string> frames =
        line.Until([&](const std::vector<std::string>& seen) { return !seen.empty() && seen.back() == expected; });
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), expected) << "a rested controller still drives";
    // The first movement brings the poll back to kGamepadPollMs at once.
    EXPECT_EQ(Form->TimerGamepad->interval(), TFormTarvik::kGamepadPollMs) << "and is polled often again";
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // Waits for the stop so the test ends with the positioner still; the frames are not checked.
    line.Until([&](const std::vector<std::string>& seen) {
        return !seen.empty() && seen.back() == CommandFrame(true, 1, cmdStop, 0);
    });
}

TEST_F(Gamepad, AChangeOfDeflectionSendsAFrameAtMostEvery100Ms)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    // The poll is run by hand at ticks the test chooses, so the spacing is
    // the same however slowly the machine runs, and no event loop runs
    // between the polls to add the repeater's frames.
    Form->TimerGamepad->stop();
    TLine line(Pty, kPelcoDFrameLength);
    // PollGamepad takes the tick as an argument, so the times below are chosen by the test, not
    // read from the clock.
    const uint32_t start = GetTickCount();
    constexpr uint32_t kSpacing = TGamepadMapper::kPanTiltIntervalMs;

    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, AxisFor(20));
    // The first deflection goes at once: 20 pixels is speed 11.
    Form->PollGamepad(start);
    EXPECT_EQ(line.SoFar(), std::vector<std::string>{PanTiltFrame(true, 1, 11, 0)});
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, AxisFor(30));
    // 30 ms later the new deflection of 30 pixels is held back.
    Form->PollGamepad(start + 30);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, AxisFor(40));
    // One millisecond short of the spacing, the 40-pixel deflection still waits.
    Form->PollGamepad(start + kSpacing - 1);
    EXPECT_TRUE(line.SoFar().empty()) << "the changes within 100 ms wait";

    // Once the spacing has passed, the latest deflection goes; the one
    // between is skipped.
    Form->PollGamepad(start + kSpacing);
    // Speed 29 is the 40-pixel deflection; the 30-pixel one in between never reaches the line.
    EXPECT_EQ(line.SoFar(), std::vector<std::string>{PanTiltFrame(true, 1, 29, 0)});
    Form->PollGamepad(start + kSpacing + 10);
    EXPECT_TRUE(line.SoFar().empty()) << "a deflection held still sends nothing new";
}

// Unplugged in the middle of a movement, by stick and then by trigger, the window sends the double
// stop and stops the repeater.
TEST_F(Gamepad, AControllerThatGoesAwayWhileMovingSendsTheStop)
{
    const std::string stop = CommandFrame(true, 1, cmdStop, 0);
    for (const bool byStick : {true, false}) {
        TVirtualGamepad pad = TVirtualGamepad::Controller("Leaving Pad");
        WaitInUse(pad);
        // Marked after the connection, so the log check below sees only the disconnect.
        MarkLog();
        TLine line(Pty, kPelcoDFrameLength);
        if (byStick)
            pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, AxisFor(50));
        else
            pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        // 50 pixels is pan speed 37; the trigger zooms at the window's 32.
        const std::string movement = byStick ? PanTiltFrame(true, 1, 37, 0) : CommandFrame(true, 1, cmdZoomTele, 32);
        EXPECT_EQ(line.Next(1), std::vector<std::string>{movement});

        pad.Unplug();
        const std::vector<std::string> frames = line.Until([&](const std::vector<std::string>& seen) {
            return seen.size() >= 2 && seen[seen.size() - 1] == stop && seen[seen.size() - 2] == stop;
        });
        ASSERT_GE(frames.size(), 2u) << Joined(frames);
        EXPECT_EQ(frames[frames.size() - 2], stop);
        EXPECT_EQ(frames.back(), stop);
        EXPECT_TRUE(AfterPolls(line).empty());
        EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
        EXPECT_EQ(GamepadLogLines(), QStringList{QStringLiteral("Gamepad disconnected: Leaving Pad.")});
        // Waits until the window has let the pad go, so the next pass starts with nothing open.
        WaitNoneInUse();
    }

    // Gone while nothing moved: no stop.
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    pad.Unplug();
    WaitNoneInUse();
    EXPECT_EQ(NothingMore(), "");
}

// With the station disconnected, a stick, a preset, a focus button and Start all send nothing, and
// the only new log line is the disconnect.
TEST_F(Gamepad, NothingIsSentWhileDisconnected)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    Form->CheckBoxConnect->setChecked(false);
    MarkLog();
    TLine line(Pty, kPelcoDFrameLength);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_TRUE(AfterPolls(line).empty());
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.SetButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    pad.Unplug();
    WaitNoneInUse();
    EXPECT_TRUE(AfterPolls(line).empty());
    EXPECT_EQ(NewLogLines(), QStringList{QStringLiteral("Gamepad disconnected: Virtual Pad.")});
    EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
}

// The test then uses axes 0 to 2, buttons 0 to 11 and hat 0: pan, tilt and a twist for zoom, eight
// preset buttons and four unbound.
TEST_F(Gamepad, APlainThreeAxisJoystick)
{
    TVirtualGamepad stick = TVirtualGamepad::Joystick(3, 12, 1, "Flight Stick");
    WaitInUse(stick);
    EXPECT_EQ(GamepadLogLines(), QStringList{QStringLiteral("Gamepad connected: Flight Stick.")});
    for (const bool pelcoD : {true, false}) {
        UseProtocol(pelcoD);
        TLine line(Pty, FrameLength(pelcoD));
        const std::string stop = CommandFrame(pelcoD, 1, cmdStop, 0);
        // A deflection of -40 pixels on axis 0 pans left at speed 29, the same scale as a
        // controller's stick.
        ExpectHeld(
            line, [&] { stick.SetAxis(0, AxisFor(-40)); }, [&] { stick.SetAxis(0, 0); },
            PanTiltFrame(pelcoD, 1, -29, 0), stop, 2, "axis 0: pan");
        ExpectHeld(
            line, [&] { stick.SetAxis(1, -32768); }, [&] { stick.SetAxis(1, 0); }, PanTiltFrame(pelcoD, 1, 0, -255),
            stop, 2, "axis 1: tilt");
        // The twist need not reach the end of its travel: 30000 already zooms.
        ExpectHeld(
            line, [&] { stick.SetAxis(2, 30000); }, [&] { stick.SetAxis(2, 0); },
            CommandFrame(pelcoD, 1, cmdZoomTele, 32), stop, 2, "the twist to the right: zoom tele");
        ExpectHeld(
            line, [&] { stick.SetAxis(2, -30000); }, [&] { stick.SetAxis(2, 0); },
            CommandFrame(pelcoD, 1, cmdZoomWide, 32), stop, 2, "the twist to the left: zoom wide");
        // Buttons 0 to 7 go to presets 1 to 8, each one frame.
        for (uint8_t n = 1; n <= 8; ++n) {
            stick.SetButton(n - 1, true);
            EXPECT_EQ(line.Next(1), std::vector<std::string>{CommandFrame(pelcoD, 1, cmdPresetGoto, n)}) << int(n);
            stick.SetButton(n - 1, false);
        }
        for (int button = 8; button < 12; ++button) {
            stick.SetButton(button, true);
            EXPECT_TRUE(AfterPolls(line).empty()) << "button " << button + 1;
            stick.SetButton(button, false);
        }
        stick.SetHat(0, SDL_HAT_UP);
        EXPECT_TRUE(AfterPolls(line).empty()) << "the hat is not bound";
        stick.SetHat(0, SDL_HAT_CENTERED);
    }
    // The table shows the joystick's bindings.
    EXPECT_EQ(Form->TableGamepadBindings->item(static_cast<int>(IndexOf(TGamepadAction::ZoomTele)), 1)->text(),
              "Axis 2 +");
    EXPECT_EQ(Form->TableGamepadBindings->item(static_cast<int>(IndexOf(TGamepadAction::Preset8)), 1)->text(),
              "Button 8");
}

TEST_F(Gamepad, NoControllerAtAll)
{
    Form->PageControlTop->SetActivePage(Form->TabSheetGamepad);
    WaitPolls();
    // SDL is up even with no device, and no log line is written about it.
    EXPECT_TRUE(Form->GamepadReader->IsUp());
    EXPECT_TRUE(Form->GamepadReader->Devices().empty());
    EXPECT_TRUE(NewLogLines().isEmpty()) << NewLogLines().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Form->ComboBoxGamepad->isEnabled());
    EXPECT_EQ(Form->PaintBoxGamepadState->Message(), "No controller connected.");
    EXPECT_EQ(Form->TimerGamepad->interval(), TFormTarvik::kGamepadIdlePollMs);
    // Binding needs a controller to press.
    Form->TableGamepadBindings->setCurrentCell(static_cast<int>(IndexOf(TGamepadAction::Stop)), 0);
    // With nothing to press, Bind does not start capturing and says why.
    QTest::mouseClick(Form->ButtonGamepadBind, Qt::LeftButton);
    EXPECT_FALSE(Form->GamepadCapturing);
    EXPECT_EQ(Form->LabelGamepadStatus->text(), "Connect a controller first.");
    // The station drives as ever.
    QTest::mousePress(Form->SpeedButtonUp, Qt::LeftButton);
    // The window's own up button still sends one 7-byte frame at speed 0x20 for ID 1.
    EXPECT_EQ(Received(7), "FF 01 00 08 00 20 29");
    QTest::mouseRelease(Form->SpeedButtonUp, Qt::LeftButton);
    // Releasing it sends the double stop, two frames.
    EXPECT_EQ(Received(14), "FF 01 00 00 00 00 01 FF 01 00 00 00 00 01");
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(Gamepad, WhatIsHeldWhenAControllerArrivesWaitsUntilLetGo)
{
    // Plugged in with the trigger held and the stick off centre, as a
    // worn or resting controller may be: nothing moves until used.
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    // Both are set before the window opens the pad.
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
    WaitInUse(pad);
    TLine line(Pty, kPelcoDFrameLength);
    // Controls already held when the pad is opened send nothing.
    EXPECT_TRUE(AfterPolls(line).empty());
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TVirtualGamepad::kTriggerReleased);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // Letting them go sends nothing either, not even a stop, since nothing moved.
    EXPECT_TRUE(AfterPolls(line).empty());
    // From then on the trigger works as usual.
    ExpectHeld(
        line, [&] { pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); },
        [&] { pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TVirtualGamepad::kTriggerReleased); },
        CommandFrame(true, 1, cmdZoomTele, 32),
        CommandFrame(true, 1, cmdStop, 0), 2, "the trigger once let go and pressed again");
}

TEST_F(Gamepad, TheOperatorChoosesAmongSeveralControllers)
{
    TVirtualGamepad first = TVirtualGamepad::Controller("First Pad");
    WaitInUse(first);
    TVirtualGamepad second = TVirtualGamepad::Controller("Second Pad");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->ComboBoxGamepad->count() == 2; }, 5000));
    // A second one arriving does not take over.
    EXPECT_EQ(Form->GamepadReader->Opened()->Name, "First Pad");
    EXPECT_EQ(Form->ComboBoxGamepad->currentText(), "First Pad");

    // Taking another one while the first moves the positioner stops it first.
    {
        TLine moving(Pty, kPelcoDFrameLength);
        first.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
        EXPECT_EQ(moving.Next(1), std::vector<std::string>{PanTiltFrame(true, 1, 0, 255)});
        const int index = Form->ComboBoxGamepad->findText(QStringLiteral("Second Pad"));
        ASSERT_GE(index, 0);
        // setCurrentIndex does not emit activated, which Qt sends only for the user's choice, so
        // the test emits it to act as the operator.
        Form->ComboBoxGamepad->setCurrentIndex(index);
        emit Form->ComboBoxGamepad->activated(index);
        WaitInUse(second);
        EXPECT_EQ(Form->GamepadChosen, "Second Pad");
        const std::string stop = CommandFrame(true, 1, cmdStop, 0);
        // Changing controller during a movement sends the double stop and turns the repeater off
        // before the new one drives.
        const std::vector<std::string> frames = moving.Until([&](const std::vector<std::string>& seen) {
            return seen.size() >= 2 && seen[seen.size() - 1] == stop && seen[seen.size() - 2] == stop;
        });
        ASSERT_GE(frames.size(), 2u) << Joined(frames);
        EXPECT_EQ(frames.back(), stop);
        EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
        // Lets the stick go so the first pad is at rest for the checks below.
        first.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    }

    TLine line(Pty, kPelcoDFrameLength);
    // The pad not chosen is ignored.
    first.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(AfterPolls(line).empty()) << "the other one does not drive";
    first.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    second.SetButton(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(line.Next(1), std::vector<std::string>{CommandFrame(true, 1, cmdPresetGoto, 2)});

    // The chosen one goes: the other takes over; it comes back: it drives again.
    second.Unplug();
    WaitInUse(first);
    TVirtualGamepad again = TVirtualGamepad::Controller("Second Pad");
    WaitInUse(again);
}

TEST_F(Gamepad, RebindingAnActionByPressingTheControl)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    Form->PageControlTop->SetActivePage(Form->TabSheetGamepad);
    QTableWidget* table = Form->TableGamepadBindings;
    const int zoomTele = static_cast<int>(IndexOf(TGamepadAction::ZoomTele));
    EXPECT_EQ(table->item(zoomTele, 0)->text(), "Zoom tele");
    EXPECT_EQ(table->item(zoomTele, 1)->text(), "Right stick up or Right trigger");

    table->setCurrentCell(zoomTele, 0);
    // Bind starts capturing for the selected row and turns the button into Cancel.
    QTest::mouseClick(Form->ButtonGamepadBind, Qt::LeftButton);
    ASSERT_TRUE(Form->GamepadCapturing);
    EXPECT_EQ(Form->ButtonGamepadBind->text(), "Cancel");
    EXPECT_EQ(Form->LabelGamepadStatus->text(), "Zoom tele: press or move the control.");

    TLine line(Pty, kPelcoDFrameLength);
    // X was preset 3's default, so binding it to zoom tele leaves preset 3 unbound and says so.
    pad.SetButton(SDL_CONTROLLER_BUTTON_X, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->GamepadCapturing; }, 3000));
    EXPECT_EQ(table->item(zoomTele, 1)->text(), "X");
    EXPECT_EQ(table->item(static_cast<int>(IndexOf(TGamepadAction::Preset3)), 1)->text(), "-");
    EXPECT_EQ(Form->LabelGamepadStatus->text(), "Zoom tele: X. Taken from Preset 3.");
    EXPECT_EQ(Form->ButtonGamepadBind->text(), "Bind...");
    // The press that bound it sends nothing; the next one zooms.
    pad.SetButton(SDL_CONTROLLER_BUTTON_X, false);
    EXPECT_TRUE(AfterPolls(line).empty());
    ExpectHeld(
        line, [&] { pad.SetButton(SDL_CONTROLLER_BUTTON_X, true); }, [&] { pad.SetButton(SDL_CONTROLLER_BUTTON_X, false); },
        CommandFrame(true, 1, cmdZoomTele, 32), CommandFrame(true, 1, cmdStop, 0), 2, "X zooms");
    // The trigger no longer does.
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EXPECT_TRUE(AfterPolls(line).empty());
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TVirtualGamepad::kTriggerReleased);

    // Tilt, asked for up, bound to the right stick pushed up: not reversed.
    const int tilt = static_cast<int>(IndexOf(TGamepadAction::Tilt));
    table->setCurrentCell(tilt, 0);
    QTest::mouseClick(Form->ButtonGamepadBind, Qt::LeftButton);
    EXPECT_EQ(Form->LabelGamepadStatus->text(), "Tilt: push a stick up.");
    // A button is ignored while tilt is being bound; capturing goes on.
    pad.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
    WaitPolls();
    EXPECT_TRUE(Form->GamepadCapturing) << "only a stick will do for tilt";
    // Binding up to the stick pushed up means pushing it down later tilts at +255, the same sign
    // as the left stick's default.
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->GamepadCapturing; }, 3000));
    EXPECT_EQ(table->item(tilt, 1)->text(), "Right stick up-down");
    EXPECT_EQ(table->item(zoomTele, 1)->text(), "X");
    // The right stick now tilts, so it was also taken from zoom wide, which keeps only the left
    // trigger; zoom tele still has X.
    EXPECT_EQ(table->item(static_cast<int>(IndexOf(TGamepadAction::ZoomWide)), 1)->text(), "Left trigger");
    pad.SetButton(SDL_CONTROLLER_BUTTON_Y, false);
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    EXPECT_TRUE(AfterPolls(line).empty());
    ExpectHeld(
        line, [&] { pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 32767); }, [&] { pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 0); },
        PanTiltFrame(true, 1, 0, 255), CommandFrame(true, 1, cmdStop, 0), 2, "the right stick tilts");

    // Cancel, clear, defaults.
    QTest::mouseClick(Form->ButtonGamepadBind, Qt::LeftButton);
    QTest::mouseClick(Form->ButtonGamepadBind, Qt::LeftButton);
    EXPECT_FALSE(Form->GamepadCapturing);
    EXPECT_EQ(Form->LabelGamepadStatus->text(), "Binding cancelled.");
    table->setCurrentCell(zoomTele, 0);
    // Clear leaves zoom tele unbound, so X does nothing.
    QTest::mouseClick(Form->ButtonGamepadClear, Qt::LeftButton);
    EXPECT_EQ(table->item(zoomTele, 1)->text(), "-");
    EXPECT_EQ(Form->LabelGamepadStatus->text(), "Zoom tele: not bound.");
    pad.SetButton(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_TRUE(AfterPolls(line).empty());
    pad.SetButton(SDL_CONTROLLER_BUTTON_X, false);
    // Defaults restores every binding, X going back to preset 3.
    QTest::mouseClick(Form->ButtonGamepadDefaults, Qt::LeftButton);
    EXPECT_EQ(table->item(zoomTele, 1)->text(), "Right stick up or Right trigger");
    EXPECT_EQ(table->item(tilt, 1)->text(), "Left stick up-down");
    // A poll sees X let go, so the next press is one.
    WaitPolls();
    pad.SetButton(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_EQ(line.Next(1), std::vector<std::string>{CommandFrame(true, 1, cmdPresetGoto, 3)});
}

TEST_F(Gamepad, ACustomCommandButtonBoundToAControl)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    Form->PageControlTop->SetActivePage(Form->TabSheetGamepad);
    const int row = static_cast<int>(IndexOf(TGamepadAction::CustomCommand0));
    // The custom command rows are named after their command.
    EXPECT_EQ(Form->TableGamepadBindings->item(row, 0)->text(), "Command: Menu");
    Form->TableGamepadBindings->setCurrentCell(row, 0);
    QTest::mouseClick(Form->ButtonGamepadBind, Qt::LeftButton);
    pad.SetButton(SDL_CONTROLLER_BUTTON_GUIDE, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->GamepadCapturing; }, 3000));
    EXPECT_EQ(Form->TableGamepadBindings->item(row, 1)->text(), "Guide");
    pad.SetButton(SDL_CONTROLLER_BUTTON_GUIDE, false);
    TLine line(Pty, kPelcoDFrameLength);
    EXPECT_TRUE(AfterPolls(line).empty()) << "the press that bound it does nothing";
    // The button's command, here a go-to-preset for the device in the ID box.
    Form->CustomCommands[0].CommandType = ccPresetGoto;
    Form->CustomCommands[0].PresetNumber = 90;
    Form->EditID->setText(QStringLiteral("3"));
    pad.SetButton(SDL_CONTROLLER_BUTTON_GUIDE, true);
    EXPECT_EQ(line.Next(1), std::vector<std::string>{CommandFrame(true, 3, cmdPresetGoto, 90)});
    EXPECT_TRUE(AfterPolls(line).empty());
}

TEST_F(Gamepad, LeavingTheTabCancelsABinding)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    Form->PageControlTop->SetActivePage(Form->TabSheetGamepad);
    Form->TableGamepadBindings->setCurrentCell(static_cast<int>(IndexOf(TGamepadAction::Stop)), 0);
    QTest::mouseClick(Form->ButtonGamepadBind, Qt::LeftButton);
    ASSERT_TRUE(Form->GamepadCapturing);
    // Switching the top page away from the Gamepad tab ends capturing.
    Form->PageControlTop->SetActivePage(Form->TabSheetPTZDriver);
    EXPECT_FALSE(Form->GamepadCapturing);
    EXPECT_EQ(Form->LabelGamepadStatus->text(), "Binding cancelled.");
}

TEST_F(Gamepad, TheLiveViewFollowsTheControllerWhileItsTabShows)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    WaitInUse(pad);
    Form->PageControlTop->SetActivePage(Form->TabSheetGamepad);
    // Showing the Gamepad tab leaves the window 434 high with the bottom pages still shown.
    EXPECT_EQ(Form->height(), 434);
    EXPECT_FALSE(Form->PageControlBottom->isHidden());
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -12345);
    pad.SetButton(SDL_CONTROLLER_BUTTON_B, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& shown = Form->PaintBoxGamepadState->State();
            // The view shows raw values: the axis exactly as set and B as 1.
            return shown && shown->Axes[caLeftX] == -12345 && shown->Buttons[cbB] == 1;
        },
        3000));
    EXPECT_EQ(Form->PaintBoxGamepadState->State()->Kind, TGamepadKind::Controller);
    // It paints without complaint.
    QImage image(Form->PaintBoxGamepadState->size(), QImage::Format_ARGB32);
    // Rendering into an image runs the paint code once.
    Form->PaintBoxGamepadState->render(&image);
    pad.Unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->PaintBoxGamepadState->Message() == "No controller connected."; }, 3000));
}

// Through the settings file: the chosen controller and the bindings survive
// a restart; the Gamepad tab is restored as the fourth page.
class GamepadSettings : public TGamepadFixture<StationTest> {
protected:
    // Reads from the "Settings" section, with "<missing>" for an absent key so a key written
    // empty, like GamepadBindingUp, shows as "".
    std::string Value(const std::string& key) const { return TIniFile(IniPath()).ReadString("Settings", key, "<missing>"); }

    // Open comes before ConnectSerial, since the window must exist first.
    void OpenConnected()
    {
        Open();
        ConnectSerial();
        Form->EditID->setText(QStringLiteral("1"));
    }
};

TEST_F(GamepadSettings, ARebindingAndTheChosenControllerSurviveARestart)
{
    // Both pads exist before the window opens, so both are listed at start.
    TVirtualGamepad first = TVirtualGamepad::Controller("Desk Pad");
    TVirtualGamepad second = TVirtualGamepad::Controller("Spare Pad");
    OpenConnected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->ComboBoxGamepad->count() == 2; }, 5000));
    const int index = Form->ComboBoxGamepad->findText(QStringLiteral("Spare Pad"));
    emit Form->ComboBoxGamepad->activated(index);
    WaitInUse(second);

    Form->PageControlTop->SetActivePage(Form->TabSheetGamepad);
    const int stopRow = static_cast<int>(IndexOf(TGamepadAction::Stop));
    Form->TableGamepadBindings->setCurrentCell(stopRow, 0);
    QTest::mouseClick(Form->ButtonGamepadBind, Qt::LeftButton);
    second.SetButton(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->GamepadCapturing; }, 3000));
    second.SetButton(SDL_CONTROLLER_BUTTON_RIGHTSTICK, false);
    // Closing the window writes the settings file read below.
    Close();

    EXPECT_EQ(Value("GamepadController"), "Spare Pad");
    EXPECT_EQ(Value("GamepadBindingStop"), "RightStick");
    // Several controls for one action are joined by commas, each stick axis with its direction
    // sign.
    EXPECT_EQ(Value("GamepadBindingZoomTele"), "RightY-,RightTrigger+");
    EXPECT_EQ(Value("GamepadBindingUp"), "");
    EXPECT_EQ(Value("GamepadJoystickBindingPreset8"), "Button8");
    // Pages count from 0, so 3 is the fourth page, the Gamepad tab.
    EXPECT_EQ(Value("PageControlTopPageIndex"), "3");
    // The new keys follow every older one.
    const std::string text = ReadFileText(IniPath());
    // The gamepad keys must come after MacroLoop in the file.
    EXPECT_LT(text.find("MacroLoop="), text.find("GamepadController="));

    OpenConnected();
    EXPECT_EQ(Form->PageControlTop->ActivePage(), Form->TabSheetGamepad);
    EXPECT_EQ(Form->height(), 434);
    EXPECT_EQ(Form->GamepadChosen, "Spare Pad");
    WaitInUse(second);
    // The stored "RightStick" is shown as "Right stick press".
    EXPECT_EQ(Form->TableGamepadBindings->item(stopRow, 1)->text(), "Right stick press");
    TLine line(Pty, kPelcoDFrameLength);
    second.SetButton(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    // The rebound stick press sends the stop frame for ID 1.
    EXPECT_EQ(line.Next(1), std::vector<std::string>{"FF 01 00 00 00 00 01"});
    second.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    // Start was the stop's default, and the new binding replaced it.
    EXPECT_TRUE(AfterPolls(line).empty()) << "Start is no longer bound";
}

TEST_F(GamepadSettings, OlderFilesLoadUnchangedAndBadBindingsKeepTheirDefaults)
{
    // Page 9 does not exist; Preset1 names no control; Preset2 is empty; Pan names a button; the
    // joystick's key and value are written in lower case.
    WriteFileText(IniPath(), "[Settings]\r\nPageControlTopPageIndex=9\r\nGamepadBindingPreset1=Nonsense\r\n"
                             "GamepadBindingPreset2=\r\nGamepadBindingPan=A\r\ngamepadjoystickbindingstop=button9\r\n");
    Open();
    // The page index out of range falls back to the driver tab.
    EXPECT_EQ(Form->PageControlTop->ActivePage(), Form->TabSheetPTZDriver);
    const TGamepadBindings& pad = Form->GamepadBindings[static_cast<size_t>(TGamepadKind::Controller)];
    const TGamepadBindings& stick = Form->GamepadBindings[static_cast<size_t>(TGamepadKind::Joystick)];
    // An unknown control keeps the default, while an empty value is kept as unbound.
    EXPECT_EQ(BindingText(TGamepadKind::Controller, pad[IndexOf(TGamepadAction::Preset1)]), "A");
    EXPECT_EQ(BindingText(TGamepadKind::Controller, pad[IndexOf(TGamepadAction::Preset2)]), "");
    // A button offered for the pan axis is refused, and the stick stays.
    EXPECT_EQ(BindingText(TGamepadKind::Controller, pad[IndexOf(TGamepadAction::Pan)]), "LeftX+");
    // The lower-case key and value are read all the same.
    EXPECT_EQ(BindingText(TGamepadKind::Joystick, stick[IndexOf(TGamepadAction::Stop)]), "Button9");
    EXPECT_EQ(Form->GamepadChosen, "");
    Close();
    // Closing writes the kept bindings back, the joystick's under its usual key and spelling.
    EXPECT_EQ(Value("GamepadBindingPreset1"), "A");
    EXPECT_EQ(Value("GamepadBindingPreset2"), "");
    EXPECT_EQ(Value("GamepadJoystickBindingStop"), "Button9");
    EXPECT_EQ(Value("GamepadController"), "");
}

} // namespace
