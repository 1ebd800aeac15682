// Time and size arithmetic of the activity list and the backup pipeline: FILETIME values as
// 64-bit counts of 100-nanosecond units, whole seconds and minutes truncated towards zero, and
// sizes in KB as the engine counts them.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int64_t FILETIME_UNITS_PER_SECOND = 10000000;
constexpr int64_t FILETIME_UNITS_PER_MINUTE = 60 * FILETIME_UNITS_PER_SECOND;

inline uint64_t FileTimeValue(const FILETIME& time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline FILETIME FileTimeOf(uint64_t value)
{
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

inline uint64_t CurrentFileTimeValue()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return FileTimeValue(now);
}

// Whole seconds (or minutes) from `earlier` to `later`, negative when `earlier` lies in the
// future; the division truncates towards zero.
inline int64_t WholeSecondsBetween(uint64_t later, uint64_t earlier)
{
    return static_cast<int64_t>(later - earlier) / FILETIME_UNITS_PER_SECOND;
}

inline int64_t WholeMinutesBetween(uint64_t later, uint64_t earlier)
{
    return static_cast<int64_t>(later - earlier) / FILETIME_UNITS_PER_MINUTE;
}

// (bytes + 512) / 1024, kept inside the 32-bit counters.
inline uint32_t SizeInKB(uint64_t bytes)
{
    uint64_t kb = bytes / 1024 + ((bytes % 1024) >= 512 ? 1 : 0);
    return kb > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(kb);
}
