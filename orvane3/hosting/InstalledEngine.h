#pragma once

#include "orvane3/hosting/ProcessorInfo.h"
#include "vq/orvane/v3/Interface.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vq::jp::orvane3 {

/**
 * Builds an engine for a record and the host's largest block (0: not known); null when the engine refuses
 * the record. The processor uses v3::Constructor.
 */
using EngineConstructor = std::function<std::shared_ptr<vq::orvane::v3::Interface>(
    const vq::orvane::v3::parameter::Static&, std::uint32_t maximumBlockSize)>;

/**
 * An engine together with the ProcessorInfo made for it: the audio thread takes
 * both in one step, so the meters it publishes always belong to the engine
 * that produced them.
 */
struct InstalledEngine
{
    std::shared_ptr<vq::orvane::v3::Interface> engine;
    std::shared_ptr<ProcessorInfo> info;
};

/** The build step of the engine rebuilds: an engine from the constructor, and its ProcessorInfo with meters at rest. */
struct InstalledEngineBuilder
{
    EngineConstructor makeEngine;

    std::shared_ptr<InstalledEngine> operator()(const vq::orvane::v3::parameter::Static& record,
                                                std::uint32_t maximumBlockSize) const
    {
        auto engine = makeEngine ? makeEngine(record, maximumBlockSize) : nullptr;
        if (engine == nullptr)
            return nullptr;
        auto info = std::make_shared<ProcessorInfo>(engine->static_parameters());
        return std::make_shared<InstalledEngine>(InstalledEngine{std::move(engine), std::move(info)});
    }
};

} // namespace vq::jp::orvane3
