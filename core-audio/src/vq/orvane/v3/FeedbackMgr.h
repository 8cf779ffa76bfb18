#pragma once

#include <cstdint>

#include "vq/orvane/v3/Meters.h"

namespace vq::orvane::v3 {

/**
 * The engine's meter feedback: the meter block and the facts the band-meter
 * write-out needs. (The meter sets arrive with the metering work.)
 */
template <typename T>
struct FeedbackMgr
{
    Meters meters{};
    std::int32_t topology = 0;
    bool bandEnabled[5] = {};
    bool silenced[15] = {};
    std::uint32_t internalChannels = 0;

    void reset() {}
};

} // namespace vq::orvane::v3
