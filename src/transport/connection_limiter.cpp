/*
 * Counts connections in total and per peer address under one mutex, and refuses a new one once
 * either cap is reached; a per-address entry exists only while its count is above zero.
 * TConnectionSlot ties one acquisition to an object: the constructor tries to take a place,
 * Release or the destructor gives it back once, and a move leaves the source holding nothing.
 */
#include "transport/connection_limiter.h"

#include <utility>

TConnectionLimiter::TConnectionLimiter(int maxConnections, int maxPerAddress)
    : MaxConnections(maxConnections), MaxPerAddress(maxPerAddress)
{
}

bool TConnectionLimiter::TryAcquire(uint32_t address)
{
    const std::lock_guard guard(Lock);
    // operator[] inserts 0 for an address not yet counted, so a refused newcomer's entry is erased
    // again below.
    int& fromAddress = PerAddress[address];
    if (Total >= MaxConnections || fromAddress >= MaxPerAddress) {
        if (fromAddress == 0)
            PerAddress.erase(address);
        return false;
    }
    ++Total;
    ++fromAddress;
    return true;
}

void TConnectionLimiter::Release(uint32_t address)
{
    const std::lock_guard guard(Lock);
    const auto entry = PerAddress.find(address);
    if (entry == PerAddress.end())
        return;
    --Total;
    // Emptied entries go, so a scan of many addresses leaves no trace.
    if (--entry->second == 0)
        PerAddress.erase(entry);
}

int TConnectionLimiter::Count() const
{
    const std::lock_guard guard(Lock);
    return Total;
}

int TConnectionLimiter::CountFrom(uint32_t address) const
{
    const std::lock_guard guard(Lock);
    const auto entry = PerAddress.find(address);
    return entry == PerAddress.end() ? 0 : entry->second;
}

TConnectionSlot::TConnectionSlot(std::shared_ptr<TConnectionLimiter> limiter, uint32_t address)
    : Limiter(std::move(limiter)), Address(address), IsHeld(Limiter == nullptr || Limiter->TryAcquire(address))
{
}

TConnectionSlot::~TConnectionSlot()
{
    Release();
}

void TConnectionSlot::Release()
{
    // The exchange makes a second Release, or the destructor after one, do nothing.
    if (std::exchange(IsHeld, false) && Limiter != nullptr)
        Limiter->Release(Address);
}

TConnectionSlot::TConnectionSlot(TConnectionSlot&& other) noexcept
    : Limiter(std::move(other.Limiter)), Address(other.Address), IsHeld(std::exchange(other.IsHeld, false))
{
}
