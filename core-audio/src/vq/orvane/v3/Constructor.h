#pragma once

#include "vq/orvane/v3/Interface.h"
#include "vq/orvane/v3/parameter/Static.h"

#include <memory>

namespace vq::orvane::v3 {

/**
 * The engine factory: builds an engine for a static record on the calling
 * thread (never the audio thread: a set-up may design filters). Quality 0 and
 * 1 give a single-precision engine, quality 2 a double-precision one. Returns
 * an empty pointer for any other quality or a record the set-up refuses.
 * Several threads may build at once.
 */
struct Constructor
{
    std::shared_ptr<Interface> operator()(const parameter::Static& record) const;
};

} // namespace vq::orvane::v3
