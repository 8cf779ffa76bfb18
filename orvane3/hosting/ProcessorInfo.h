#pragma once

#include "orvane3/hosting/MeterExchange.h"
#include "vq/orvane/v3/parameter/Static.h"

namespace vq::jp::orvane3 {

/**
 * What the editor learns of the installed engine: the record it was built from
 * and its latest meters. One is made for every installed engine and shared by
 * the processor, the audio thread and the editor.
 *
 * Threads: staticParameters is fixed at construction (any thread); meters are
 * published by the audio thread after every block and read by anybody.
 */
struct ProcessorInfo
{
    explicit ProcessorInfo(const vq::orvane::v3::parameter::Static& record) : staticParameters(record) {}

    const vq::orvane::v3::parameter::Static staticParameters;
    MeterExchange meters;
};

} // namespace vq::jp::orvane3
