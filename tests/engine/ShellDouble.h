#pragma once

#include "vq/orvane/v3/Processor.h"
#include "vq/orvane/v3/parameter/Static.h"

#include <cstdint>
#include <memory>

namespace vq::test {

/**
 * An engine shell whose core holds only the layout the interface layer reads
 * (channels, centre switch, band states with their detectors and volume
 * pairs), without filters or signal path: enough to drive set_dynamic and the
 * block entry with a test double as block callback.
 */
template <typename T>
std::unique_ptr<orvane::v3::Processor<T>> makeShellDouble(const orvane::v3::parameter::Static& record,
                                                          std::uint32_t engineBands)
{
    auto shell = std::make_unique<orvane::v3::Processor<T>>();
    const std::uint32_t external = static_cast<std::uint32_t>(record.channels);
    shell->enabled = record.topology == 1;
    shell->orvane::policy::CenterExtractor<T>::channels = external;
    shell->parameters.channels = external;
    const std::uint32_t internal = shell->internal_channels();
    shell->bandStates.resize(engineBands);
    for (std::uint32_t b = 0; b < engineBands; ++b)
    {
        auto& state = shell->bandStates[b];
        state.channels = internal;
        state.bandIndex = b;
        state.detectors.resize(internal);
        state.volumes.resize(internal);
    }
    if (!shell->prepare_interface(record))
        return nullptr;
    return shell;
}

inline orvane::v3::parameter::Static staticRecord(std::int32_t channels, std::int32_t topology,
                                                  std::uint8_t enabledMask = 0x1f)
{
    orvane::v3::parameter::Static record;
    record.sampleRate = 48000;
    record.channels = channels;
    record.topology = topology;
    for (int b = 0; b < 5; ++b)
        record.bandEnabled[b] = (enabledMask >> b) & 1u;
    return record;
}

} // namespace vq::test
