#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

// Slows a password guesser: an address whose logins failed kMaxFailures
// times within kFailureWindowMs is refused for kLockOutMs, whatever it
// sends. Other addresses are not affected. Times are GetTickCount values.
// Called from connection threads; takes Lock.
class TLoginGuard {
public:
    static constexpr int kMaxFailures = 5;
    static constexpr uint32_t kFailureWindowMs = 60000;
    static constexpr uint32_t kLockOutMs = 60000;
    // Addresses remembered at most, so a spray from many addresses cannot
    // grow the record; the oldest failures are forgotten first, lock-outs last.
    static constexpr size_t kMaxAddresses = 4096;

    // Whole seconds (rounded up) until `address` may log in again; 0 when it
    // is not locked out.
    [[nodiscard]] uint32_t SecondsLockedOut(uint32_t address, uint32_t now);
    // Counts one failed login; true when it is the one that locks the address out.
    [[nodiscard]] bool CountFailure(uint32_t address, uint32_t now);

    [[nodiscard]] size_t AddressCount();

private:
    struct TRecord {
        uint32_t Failures[kMaxFailures] = {}; // oldest first
        int FailureCount = 0;
        bool LockedOut = false;
        uint32_t LockedAt = 0;
        uint32_t LastSeen = 0;
    };

    void DropExpired(TRecord& record, uint32_t now) const;
    void MakeRoom(uint32_t now);

    std::mutex Lock;
    std::unordered_map<uint32_t, TRecord> Records;
};
