#pragma once

#include "transport/tcomsocket.h"
#include "common/unique_fd.h"

#include <cstdint>
#include <string>
#include <vector>

// Where the bytes come from. The runner polls Fd() and calls Read once it is
// ready.
class TByteSource {
public:
    enum class TRead : uint8_t {
        Data,    // bytes were appended
        Nothing, // a wake-up without bytes
        End,     // the file or the input ended
        Gone,    // the device went away or failed; the reason is given
    };

    virtual ~TByteSource() = default;
    [[nodiscard]] virtual int Fd() const = 0;
    [[nodiscard]] virtual TRead Read(std::vector<uint8_t>& data, std::string& error) = 0;
};

// A serial port, opened and set up as the station does it, only read.
class TPortSource final : public TByteSource {
public:
    // False with a reason when the name is none or the port cannot be opened.
    [[nodiscard]] bool Open(const std::string& name, std::string& error);
    // The station's line settings at `baud`; False with a reason when the
    // port does not take them.
    [[nodiscard]] bool SetRate(uint32_t baud, std::string& error);
    // Drops what arrived before now, at whatever rate it was read.
    void DiscardInput();

    // The rate as the driver reports it after SetRate.
    [[nodiscard]] uint32_t Rate() const { return Port.DCB.BaudRate; }
    [[nodiscard]] const std::string& Device() const { return Port.DevicePath(); }

    [[nodiscard]] int Fd() const override { return Port.Handle; }
    [[nodiscard]] TRead Read(std::vector<uint8_t>& data, std::string& error) override;

private:
    TCOMSocket Port;
};

// A file, or standard input.
class TStreamSource final : public TByteSource {
public:
    // False with a reason when the file cannot be opened or is a folder.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    void UseStandardInput() { Descriptor = 0; }

    [[nodiscard]] int Fd() const override { return Descriptor; }
    [[nodiscard]] TRead Read(std::vector<uint8_t>& data, std::string& error) override;

private:
    TUniqueFd Owned;
    int Descriptor = -1;
};
