/*
 * Fills Pelco-D and Pelco-P frames in one 8-byte buffer. Each builder zeroes the buffer and sets
 * bytes 2 to 5, either from a per-code table, from the signs of pan and tilt, or as given.
 * FinishFrame then adds the start byte, address, footer and checksum. Received frames are checked
 * with the same two checksum functions.
 */
#include "protocol/frame_builder.h"

#include <cstdlib>

namespace {

struct TCommandBytes {
    uint8_t Command1;
    uint8_t Command2;
    bool PanSpeed;  // byte 4 takes the value
    bool TiltSpeed; // byte 5 takes the value
};

// Bytes 2 and 3 of each code; codes 11 to 14 differ between the protocols.
constexpr TCommandBytes kPelcoDCommands[] = {
    {0x00, 0x00, false, false}, {0x00, 0x04, true, false},  {0x00, 0x02, true, false},
    {0x00, 0x08, false, true},  {0x00, 0x10, false, true},  {0x00, 0x0C, true, true},
    {0x00, 0x14, true, true},   {0x00, 0x0A, true, true},   {0x00, 0x12, true, true},
    {0x00, 0x20, false, false}, {0x00, 0x40, false, false}, {0x00, 0x80, false, false},
    {0x01, 0x00, false, false}, {0x02, 0x00, false, false}, {0x04, 0x00, false, false},
    {0x00, 0x03, false, true},  {0x00, 0x05, false, true},  {0x00, 0x07, false, true},
};

// Indexed by code minus cmdFocusFarBit, so the rows must stay in code order 11 to 14.
constexpr TCommandBytes kPelcoPLensCommands[] = {
    {0x01, 0x00, false, false}, // 11
    {0x02, 0x00, false, false}, // 12
    {0x04, 0x00, false, false}, // 13
    {0x08, 0x00, false, false}, // 14
};

// Runs after bytes 2 to 5 are set and writes each checksum last, since the checksum covers the
// address and, for Pelco-P, the start and end bytes too.
void FinishFrame(TFrame& buffer, bool pelcoD, uint8_t deviceId)
{
    if (pelcoD) {
        buffer[0] = kPelcoDStartByte;
        buffer[1] = deviceId;
        buffer[6] = PelcoDChecksum(buffer);
        buffer[7] = 0;
    } else {
        buffer[0] = kPelcoPStartByte;
        // Pelco-P addresses count from 0: device 1 goes out as 0, and device 0 wraps to 255.
        buffer[1] = static_cast<uint8_t>(deviceId - 1);
        buffer[6] = kPelcoPEndByte;
        buffer[7] = PelcoPChecksum(buffer);
    }
}

} // namespace

void BuildCommandFrame(TFrame& buffer, bool pelcoD, uint8_t code, uint8_t value, uint8_t deviceId)
{
    buffer.fill(0);
    if (code <= kLastCommandCode) {
        const bool lens = code >= cmdFocusFarBit && code <= cmdIrisClose;
        // Example: Pelco-D, code cmdLeft, value 0x20, device 1 gives FF 01 00 04 20 00 25.
        const TCommandBytes& bytes =
            (!pelcoD && lens) ? kPelcoPLensCommands[code - cmdFocusFarBit] : kPelcoDCommands[code];
        buffer[2] = bytes.Command1;
        buffer[3] = bytes.Command2;
        buffer[4] = bytes.PanSpeed ? value : 0;
        buffer[5] = bytes.TiltSpeed ? value : 0;
    }
    FinishFrame(buffer, pelcoD, deviceId);
}

void BuildPanTiltFrame(TFrame& buffer, bool pelcoD, uint8_t deviceId, int pan, int tilt)
{
    buffer.fill(0);
    if (pan < 0)
        buffer[3] |= 0x04;
    else if (pan > 0)
        buffer[3] |= 0x02;
    if (tilt < 0)
        buffer[3] |= 0x08;
    else if (tilt > 0)
        buffer[3] |= 0x10;
    // Only the low byte of each magnitude survives: a pan of -300 sends 44 with the left bit.
    buffer[4] = static_cast<uint8_t>(std::abs(pan));
    buffer[5] = static_cast<uint8_t>(std::abs(tilt));
    FinishFrame(buffer, pelcoD, deviceId);
}

void BuildExtendedFrame(TFrame& buffer, bool pelcoD, uint8_t command2, uint8_t data1, uint8_t data2,
                        uint8_t deviceId)
{
    buffer.fill(0);
    buffer[3] = command2;
    buffer[4] = data1;
    buffer[5] = data2;
    FinishFrame(buffer, pelcoD, deviceId);
}

uint8_t PelcoDChecksum(std::span<const uint8_t> frame)
{
    unsigned sum = 0;
    // Summed in an unsigned so the cast keeps the sum modulo 256: 0x125 gives 0x25.
    for (size_t i = 1; i <= 5; ++i)
        sum += frame[i];
    return static_cast<uint8_t>(sum);
}

uint8_t PelcoPChecksum(std::span<const uint8_t> frame)
{
    uint8_t check = 0;
    for (size_t i = 0; i <= 6; ++i)
        check ^= frame[i];
    return check;
}
