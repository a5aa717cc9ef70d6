// The wall clock on Windows: the system's time and time zone. The C library's localtime
// would read a TZ variable in its own format only, and takes one it cannot read (a Linux
// zone name such as Europe/Berlin, as wine passes it on) for UTC.
#include "app/wall_clock.h"

#include "runtime/win32/windows_api.h"

namespace comterm {
namespace {

// 100-nanosecond units from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;
constexpr std::int64_t kFileTimeUnitsPerMinute = 600000000;

std::int64_t FileTimeUnits(const FILETIME& time) {
  ULARGE_INTEGER value{};
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<std::int64_t>(value.QuadPart);
}

class SystemClock : public WallClock {
 public:
  WallTime Now() override {
    FILETIME utc{};
    ::GetSystemTimeAsFileTime(&utc);
    const std::int64_t utc_units = FileTimeUnits(utc);
    return {(utc_units - kUnixEpochInFileTime) / 10000, OffsetMinutes(utc)};
  }

 private:
  // The local time of the system's zone minus UTC at the moment `utc`; 0 when Windows
  // cannot tell.
  static std::int32_t OffsetMinutes(const FILETIME& utc) {
    SYSTEMTIME utc_fields{};
    SYSTEMTIME local_fields{};
    FILETIME local{};
    if (!::FileTimeToSystemTime(&utc, &utc_fields) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &utc_fields, &local_fields) ||
        !::SystemTimeToFileTime(&local_fields, &local)) {
      return 0;
    }
    // Both sides carry the same milliseconds; the difference is whole minutes.
    const std::int64_t difference = FileTimeUnits(local) - FileTimeUnits(utc);
    const std::int64_t rounding =
        difference < 0 ? -kFileTimeUnitsPerMinute / 2 : kFileTimeUnitsPerMinute / 2;
    return static_cast<std::int32_t>((difference + rounding) / kFileTimeUnitsPerMinute);
  }
};

}  // namespace

WallClock& SystemWallClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace comterm
