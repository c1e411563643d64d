// The reader against SDL's virtual joysticks: devices coming and going, game
// controllers told from plain joysticks, and their state as snapshots.

#include <gtest/gtest.h>

#include <algorithm>

#include "gamepad/gamepad_reader.h"
#include "support/virtual_gamepad.h"

namespace {

// Sdl is a member, so it lives for the whole test and outlives the readers and virtual pads made
// in the test body, which are destroyed first.
class GamepadReader : public ::testing::Test {
protected:
    TSdlForTests Sdl;
};

// True when any listed device has that instance id.
bool Has(const std::vector<TGamepadDevice>& devices, int32_t id)
{
    return std::any_of(devices.begin(), devices.end(), [id](const TGamepadDevice& device) { return device.InstanceId == id; });
}

// Without any device the reader is up with an empty start error, Update reports no changes, Read
// fails with nothing open and Open fails for an id never listed.
TEST_F(GamepadReader, StartsWithNoDevice)
{
    TGamepadReader reader;
    ASSERT_TRUE(reader.IsUp()) << reader.StartError();
    EXPECT_TRUE(reader.StartError().empty());
    const TGamepadReader::TChanges changes = reader.Update();
    EXPECT_TRUE(changes.Arrived.empty());
    EXPECT_TRUE(changes.Left.empty());
    EXPECT_TRUE(reader.Devices().empty());
    EXPECT_FALSE(reader.Opened());
    TGamepadSnapshot snapshot;
    EXPECT_FALSE(reader.Read(snapshot));
    EXPECT_FALSE(reader.Open(12345));
}

TEST_F(GamepadReader, ReportsDevicesAlreadyThereAndThoseThatComeAndGo)
{
    // The pad exists before the reader, and the reader's first Update still reports it as arrived.
    TVirtualGamepad pad = TVirtualGamepad::Controller("First Pad");
    TGamepadReader reader;
    TGamepadReader::TChanges changes = reader.Update();
    ASSERT_EQ(changes.Arrived.size(), 1u);
    EXPECT_EQ(changes.Arrived[0].Name, "First Pad");
    EXPECT_EQ(changes.Arrived[0].Kind, TGamepadKind::Controller);
    EXPECT_EQ(changes.Arrived[0].InstanceId, pad.InstanceId());

    // Nothing new: nothing reported.
    changes = reader.Update();
    // A second Update reports nothing, so each arrival is reported once.
    EXPECT_TRUE(changes.Arrived.empty());
    EXPECT_TRUE(changes.Left.empty());

    TVirtualGamepad stick = TVirtualGamepad::Joystick(3, 12, 1, "Flight Stick");
    changes = reader.Update();
    ASSERT_EQ(changes.Arrived.size(), 1u);
    EXPECT_EQ(changes.Arrived[0].Name, "Flight Stick");
    EXPECT_EQ(changes.Arrived[0].Kind, TGamepadKind::Joystick);
    EXPECT_EQ(reader.Devices().size(), 2u);

    // Unplugging reports the device under Left with its name and drops it from Devices, while the
    // other device stays.
    pad.Unplug();
    changes = reader.Update();
    EXPECT_TRUE(changes.Arrived.empty());
    ASSERT_EQ(changes.Left.size(), 1u);
    EXPECT_EQ(changes.Left[0].Name, "First Pad");
    EXPECT_FALSE(Has(reader.Devices(), pad.InstanceId()));
    EXPECT_TRUE(Has(reader.Devices(), stick.InstanceId()));
}

// Update lists the pad before it is opened; state set afterwards shows after the next Update, as a
// snapshot in the controller layout with no hats.
TEST_F(GamepadReader, ReadsAGameControllerInItsStandardLayout)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    TGamepadReader reader;
    (void)reader.Update();
    ASSERT_TRUE(reader.Open(pad.InstanceId()));
    ASSERT_TRUE(reader.Opened());
    EXPECT_EQ(reader.Opened()->Name, "Virtual Pad");

    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    (void)reader.Update();
    TGamepadSnapshot snapshot;
    ASSERT_TRUE(reader.Read(snapshot));
    EXPECT_EQ(snapshot.Kind, TGamepadKind::Controller);
    ASSERT_EQ(snapshot.Axes.size(), static_cast<size_t>(kControllerAxisCount));
    ASSERT_EQ(snapshot.Buttons.size(), static_cast<size_t>(kControllerButtonCount));
    EXPECT_TRUE(snapshot.Hats.empty());
    EXPECT_EQ(snapshot.Axes[caLeftX], -20000);
    EXPECT_EQ(snapshot.Axes[caLeftY], 0);
    EXPECT_EQ(snapshot.Axes[caRightY], 32767);
    EXPECT_EQ(snapshot.Axes[caRightTrigger], 32767);
    EXPECT_EQ(snapshot.Axes[caLeftTrigger], 0);
    // Only Y and the d-pad's left read 1; every other button reads 0.
    for (int i = 0; i < kControllerButtonCount; ++i)
        EXPECT_EQ(snapshot.Buttons[static_cast<size_t>(i)], i == cbY || i == cbDPadLeft ? 1 : 0) << i;

    // Pulled out while open: reported and closed.
    pad.Unplug();
    // Unplugging the open device reports it as left, closes it and makes Read fail.
    const TGamepadReader::TChanges changes = reader.Update();
    ASSERT_EQ(changes.Left.size(), 1u);
    EXPECT_FALSE(reader.Opened());
    EXPECT_FALSE(reader.Read(snapshot));
}

// The pad's state is set before it arrives, and the first Read after Open, with no Update between,
// shows the trigger, stick and Start as held.
TEST_F(GamepadReader, WhatIsHeldAsADeviceOpensReadsAsHeld)
{
    TGamepadReader reader;
    (void)reader.Update();
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
    pad.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    ASSERT_EQ(reader.Update().Arrived.size(), 1u);
    ASSERT_TRUE(reader.Open(pad.InstanceId()));
    TGamepadSnapshot snapshot;
    ASSERT_TRUE(reader.Read(snapshot));
    EXPECT_EQ(snapshot.Axes[caRightTrigger], 32767);
    EXPECT_EQ(snapshot.Axes[caLeftY], -30000);
    EXPECT_EQ(snapshot.Buttons[cbStart], 1);
}

// A plain joystick reads by index: axis 2, button 7 and hat 0 come back at those positions, the
// hat as left and up together.
TEST_F(GamepadReader, ReadsAPlainJoystickByNumber)
{
    TVirtualGamepad stick = TVirtualGamepad::Joystick(3, 10, 1);
    TGamepadReader reader;
    (void)reader.Update();
    ASSERT_TRUE(reader.Open(stick.InstanceId()));
    stick.SetAxis(2, -32768);
    stick.SetButton(7, true);
    stick.SetHat(0, SDL_HAT_LEFTUP);
    (void)reader.Update();
    TGamepadSnapshot snapshot;
    ASSERT_TRUE(reader.Read(snapshot));
    EXPECT_EQ(snapshot.Kind, TGamepadKind::Joystick);
    EXPECT_EQ(snapshot.Axes, (std::vector<int16_t>{0, 0, -32768}));
    EXPECT_EQ(snapshot.Buttons, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(snapshot.Hats, (std::vector<uint8_t>{hatLeft | hatUp}));
}

// Opening the stick while the pad is open replaces it, so Read gives the stick's two axes; after
// Close the pad opens again and its A button reads.
TEST_F(GamepadReader, OpensOneDeviceAtATime)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller("Pad");
    TVirtualGamepad stick = TVirtualGamepad::Joystick(2, 4, 0, "Stick");
    TGamepadReader reader;
    (void)reader.Update();
    ASSERT_TRUE(reader.Open(pad.InstanceId()));
    ASSERT_TRUE(reader.Open(stick.InstanceId()));
    EXPECT_EQ(reader.Opened()->Name, "Stick");
    TGamepadSnapshot snapshot;
    ASSERT_TRUE(reader.Read(snapshot));
    EXPECT_EQ(snapshot.Kind, TGamepadKind::Joystick);
    EXPECT_EQ(snapshot.Axes.size(), 2u);
    reader.Close();
    EXPECT_FALSE(reader.Opened());
    // The test's own handles still work: closing the reader's left them alone.
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(reader.Open(pad.InstanceId()));
    (void)reader.Update();
    ASSERT_TRUE(reader.Read(snapshot));
    EXPECT_EQ(snapshot.Buttons[cbA], 1);
}

// Five readers in turn, each built and destroyed inside the loop, each come up and see the same
// pad arrive on its first Update.
TEST_F(GamepadReader, ManyReadersOneAfterAnother)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller();
    for (int round = 0; round < 5; ++round) {
        TGamepadReader reader;
        ASSERT_TRUE(reader.IsUp());
        EXPECT_EQ(reader.Update().Arrived.size(), 1u) << round;
        EXPECT_TRUE(reader.Open(pad.InstanceId())) << round;
    }
}

} // namespace
