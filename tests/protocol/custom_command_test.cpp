/*
 * Tests TCustomCommand and its helpers. It covers the defaults a new command starts with, that
 * Assign copies every field and SetDefaults restores them, and the caption and preset-number
 * tables. It also covers the preset command code each command type maps to and how
 * SetCustomCommandBytes stores a byte list of any length.
 */
#include "protocol/custom_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(CustomCommandTest, ConstructsAsGotoPresetOneWithTwelveZeroBytes)
{
    const TCustomCommand c;
    EXPECT_TRUE(c.Caption.empty());
    EXPECT_EQ(c.CommandType, ccPresetGoto);
    EXPECT_EQ(c.ByteCount, 12);
    EXPECT_EQ(c.PresetNumber, 1);
    for (uint8_t b : c.Bytes)
        EXPECT_EQ(b, 0);
}

TEST(CustomCommandTest, AssignCopiesAllTwelveBytesWhateverTheCount)
{
    TCustomCommand source;
    source.Caption = "Wiper";
    source.CommandType = ccUser;
    // The bytes run from 0xA0 to 0xAB, all distinct and nonzero, so any byte copied wrongly or
    // left at zero shows.
    for (int i = 0; i < kCustomCommandMaxBytes; ++i)
        source.Bytes[i] = static_cast<uint8_t>(0xA0 + i);
    source.ByteCount = 3;
    source.PresetNumber = 77;

    TCustomCommand copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Caption, "Wiper");
    EXPECT_EQ(copy.CommandType, ccUser);
    // A whole-array compare: bytes 3 to 11 lie past ByteCount 3, so a copy of only the counted
    // bytes would fail here.
    EXPECT_EQ(copy.Bytes, source.Bytes);
    EXPECT_EQ(copy.ByteCount, 3);
    EXPECT_EQ(copy.PresetNumber, 77);

    copy.SetDefaults();
    // Byte 11 held 0xAB after Assign, so a zero here shows that SetDefaults clears the array to
    // its end.
    EXPECT_EQ(copy.Bytes[11], 0);
    EXPECT_EQ(copy.CommandType, ccPresetGoto);
}

TEST(CustomCommandTest, DefaultTable)
{
    EXPECT_STREQ(kDefaultCommandCaptions[0], "Menu");
    EXPECT_EQ(kDefaultPresetNumbers[0], 90);
    EXPECT_STREQ(kDefaultCommandCaptions[4], "Speed");
    EXPECT_EQ(kDefaultPresetNumbers[4], 51);
    EXPECT_EQ(kDefaultPresetNumbers[8], 52);
    EXPECT_EQ(kDefaultPresetNumbers[12], 53);
    EXPECT_STREQ(kDefaultCommandCaptions[16], "Pattern4");
    EXPECT_EQ(kDefaultPresetNumbers[16], 134);
}

TEST(CustomCommandTest, PresetTypesMapToTheirCommandCodes)
{
    EXPECT_EQ(PresetCommandCodeOf(ccPresetGoto), 17);
    EXPECT_EQ(PresetCommandCodeOf(ccPresetSet), 15);
    EXPECT_EQ(PresetCommandCodeOf(ccPresetClear), 16);
    // Only the three preset types have a code. ccUser and an out-of-range 7 both give -1.
    EXPECT_EQ(PresetCommandCodeOf(ccUser), -1);
    EXPECT_EQ(PresetCommandCodeOf(7), -1);
}

TEST(CustomCommandTest, StoredBytesKeepAtMostTwelveAndClearTheRest)
{
    // The sizes straddle the 12-byte limit: none, one, one short, exactly twelve, one over and
    // well over.
    for (const size_t stored : {size_t{0}, size_t{1}, size_t{11}, size_t{12}, size_t{13}, size_t{30}}) {
        std::vector<uint8_t> bytes(stored);
        for (size_t i = 0; i < stored; ++i)
            bytes[i] = static_cast<uint8_t>(0x10 + i);
        TCustomCommand command;
        // A stale pattern, so a byte that is neither stored nor cleared stays 0xEE and fails the
        // check.
        command.Bytes.fill(0xEE); // what an earlier command left
        SetCustomCommandBytes(command, bytes);

        // For example, with 30 stored, kept is 12 and bytes 0x10 to 0x1B land with nothing left to
        // clear. With 1 stored, byte 0 is 0x10 and bytes 1 to 11 go from 0xEE to 0.
        const size_t kept = std::min<size_t>(stored, kCustomCommandMaxBytes);
        EXPECT_EQ(command.ByteCount, kept) << stored;
        for (size_t i = 0; i < command.Bytes.size(); ++i)
            EXPECT_EQ(command.Bytes[i], i < kept ? 0x10 + i : 0) << stored << " bytes, byte " << i;
    }
}

} // namespace
