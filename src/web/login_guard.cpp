/*
 * Counts failed logins per client address under one lock: failures within kFailureWindowMs are
 * kept with their ticks, and kMaxFailures of them lock the address out for kLockOutMs.
 * SecondsLockedOut and CountFailure first drop expired state, so records age only when touched.
 * The map stays within kMaxAddresses, as a new address first makes room.
 */
#include "web/login_guard.h"

#include <algorithm>

void TLoginGuard::DropExpired(TRecord& record, uint32_t now) const
{
    // Elapsed times, not deadlines, are compared, so the tick's wrap does no harm.
    if (record.LockedOut && now - record.LockedAt >= kLockOutMs) {
        record.LockedOut = false;
        record.FailureCount = 0;
    }
    int kept = 0;
    for (int i = 0; i < record.FailureCount; ++i) {
        if (now - record.Failures[i] < kFailureWindowMs)
            record.Failures[kept++] = record.Failures[i];
    }
    record.FailureCount = kept;
}

uint32_t TLoginGuard::SecondsLockedOut(uint32_t address, uint32_t now)
{
    const std::lock_guard guard(Lock);
    const auto found = Records.find(address);
    if (found == Records.end())
        return 0;
    TRecord& record = found->second;
    DropExpired(record, now);
    if (!record.LockedOut) {
        if (record.FailureCount == 0)
            Records.erase(found);
        return 0;
    }
    // The value rounds up: 1500 ms left gives 2 s.
    const uint32_t left = kLockOutMs - (now - record.LockedAt);
    return (left + 999) / 1000;
}

bool TLoginGuard::CountFailure(uint32_t address, uint32_t now)
{
    const std::lock_guard guard(Lock);
    // Only a new address can grow the map.
    if (!Records.contains(address))
        MakeRoom(now);
    TRecord& record = Records[address];
    DropExpired(record, now);
    record.LastSeen = now;
    if (record.LockedOut)
        return false;
    record.Failures[record.FailureCount++] = now;
    if (record.FailureCount < kMaxFailures)
        return false;
    record.LockedOut = true;
    record.LockedAt = now;
    record.FailureCount = 0;
    return true;
}

size_t TLoginGuard::AddressCount()
{
    const std::lock_guard guard(Lock);
    return Records.size();
}

void TLoginGuard::MakeRoom(uint32_t now)
{
    if (Records.size() < kMaxAddresses)
        return;
    for (auto it = Records.begin(); it != Records.end();) {
        DropExpired(it->second, now);
        // A record with no lock-out and no failures left says nothing, so it goes.
        it = !it->second.LockedOut && it->second.FailureCount == 0 ? Records.erase(it) : std::next(it);
    }
    if (Records.size() < kMaxAddresses)
        return;
    // A lock-out stands longest: the record to forget is the one that
    // failed longest ago among those not locked out, if any.
    const auto older = [now](const auto& a, const auto& b) {
        // When every record is locked out, the one seen longest ago goes.
        if (a.second.LockedOut != b.second.LockedOut)
            return a.second.LockedOut;
        return now - a.second.LastSeen < now - b.second.LastSeen;
    };
    Records.erase(std::max_element(Records.begin(), Records.end(), older));
}
