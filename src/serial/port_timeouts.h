// The driver time-outs the port runs with, and the ones of a read that takes what is queued.
#pragma once

#include "driver/comm_api.h"

namespace comterm {

/// The port's time-outs: a read completes once its bytes are queued; writes have none.
inline constexpr CommTimeouts kPortTimeouts{0xFFFF, 0, 0, 0, 0};
/// A read that returns at once with the bytes queued, however few (none included).
inline constexpr CommTimeouts kReadAtOnceTimeouts{0xFFFFFFFF, 0, 0, 0, 0};

}  // namespace comterm
