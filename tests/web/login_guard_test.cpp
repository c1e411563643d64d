/*
 * Drives TLoginGuard with explicit millisecond tick values. CountFailure records a failed login
 * for an address and returns true on the failure that locks it out. SecondsLockedOut reports the
 * time still left, rounded up to whole seconds.
 */
#include "web/login_guard.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kA = 0x0100007F; // 127.0.0.1 in network order
// A second address, kept apart from kA, to show that failures and lock-outs are kept per address.
constexpr uint32_t kB = 0x0200007F;

TEST(LoginGuard, FiveFailuresInAMinuteLockTheAddressOutForAMinute)
{
    TLoginGuard guard;
    const uint32_t start = 1000;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(guard.CountFailure(kA, start + i * 10000));
        EXPECT_EQ(guard.SecondsLockedOut(kA, start + i * 10000), 0U);
    }
    // The fifth failure comes 59 s after the first, just inside the minute.
    const uint32_t fifth = start + 59000;
    EXPECT_TRUE(guard.CountFailure(kA, fifth));
    EXPECT_EQ(guard.SecondsLockedOut(kA, fifth), 60U);
    // At 30.5 s into the lock, 29.5 s are left, which is reported as 30. At 59.999 s, the last
    // millisecond still counts as 1.
    EXPECT_EQ(guard.SecondsLockedOut(kA, fifth + 30500), 30U);
    EXPECT_EQ(guard.SecondsLockedOut(kA, fifth + 59999), 1U);
    // Failures during the lock-out neither lengthen it nor lock it out again.
    EXPECT_FALSE(guard.CountFailure(kA, fifth + 1000));
    EXPECT_EQ(guard.SecondsLockedOut(kA, fifth + 60000), 0U);
    // Another address was never affected.
    EXPECT_EQ(guard.SecondsLockedOut(kB, fifth), 0U);
}

TEST(LoginGuard, FailuresSpreadOverMoreThanAMinuteDoNotLock)
{
    TLoginGuard guard;
    // With 15001 ms between failures, any five of them span 60004 ms, just over a minute.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(guard.CountFailure(kA, 1000 + static_cast<uint32_t>(i) * 15001)) << i;
    EXPECT_EQ(guard.SecondsLockedOut(kA, 1000 + 20 * 15001), 0U);
}

TEST(LoginGuard, AfterALockOutTheCountStartsAfresh)
{
    TLoginGuard guard;
    for (int i = 0; i < 5; ++i)
        (void)guard.CountFailure(kA, 100);
    ASSERT_GT(guard.SecondsLockedOut(kA, 100), 0U);
    // 60100 is exactly 60 s after the lock at 100. The lock has ended, so these are the first
    // failures of a new count.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(guard.CountFailure(kA, 60100 + static_cast<uint32_t>(i)));
    EXPECT_TRUE(guard.CountFailure(kA, 60200));
}

TEST(LoginGuard, TheTickCountWrappingDoesNotEndOrExtendALockOut)
{
    TLoginGuard guard;
    const uint32_t nearWrap = 0xFFFFFFFFU - 2000;
    for (int i = 0; i < 5; ++i)
        (void)guard.CountFailure(kA, nearWrap + static_cast<uint32_t>(i) * 1000);
    // nearWrap + 4000 overflows to 1999. The lock therefore starts after the 32-bit tick has
    // wrapped, while the earlier failures came before the wrap.
    const uint32_t lockedAt = nearWrap + 4000; // past the wrap
    EXPECT_EQ(guard.SecondsLockedOut(kA, lockedAt + 1000), 59U);
    EXPECT_EQ(guard.SecondsLockedOut(kA, lockedAt + 60000), 0U);
}

TEST(LoginGuard, ASprayFromManyAddressesKeepsTheRecordBoundedAndTheLockOutsStand)
{
    TLoginGuard guard;
    for (int i = 0; i < 5; ++i)
        (void)guard.CountFailure(kA, 1000);
    // Shifting by 8 gives 3 × kMaxAddresses distinct addresses, all failing at the same time, to
    // overflow the record.
    for (uint32_t address = 1; address <= 3 * TLoginGuard::kMaxAddresses; ++address)
        (void)guard.CountFailure(address << 8, 2000);
    EXPECT_LE(guard.AddressCount(), TLoginGuard::kMaxAddresses);
    EXPECT_GT(guard.SecondsLockedOut(kA, 2000), 0U);
    // The newest failures are still counted.
    for (int i = 0; i < 4; ++i)
        (void)guard.CountFailure(kB, 3000);
    EXPECT_TRUE(guard.CountFailure(kB, 3000));
}

} // namespace
