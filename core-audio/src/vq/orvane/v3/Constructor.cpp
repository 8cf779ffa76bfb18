/*
 * Engine factory. It picks the sample type from the record's quality and builds a Processor of
 * that type. It returns the Processor as an Interface only when initialize accepts the record,
 * block size and glide time.
 */
#include "vq/orvane/v3/Constructor.h"

#include "vq/orvane/v3/Processor.h"

namespace vq::orvane::v3 {

namespace {

template <typename T>
std::shared_ptr<Interface> build(const parameter::Static& record, std::uint32_t maximumBlockSize, float glideMs)
{
    auto engine = std::make_shared<Processor<T>>();
    // A refused set-up drops the engine here, so the caller gets an empty pointer, not a
    // half-built engine.
    if (!engine->initialize(record, maximumBlockSize, glideMs))
        return nullptr;
    return engine;
}

} // namespace

std::shared_ptr<Interface> Constructor::operator()(const parameter::Static& record, std::uint32_t maximumBlockSize,
                                                   float glideMs) const
{
    switch (static_cast<unsigned>(record.quality))
    {
    case 0:
    case 1:
        return build<float>(record, maximumBlockSize, glideMs);
    case 2:
        return build<double>(record, maximumBlockSize, glideMs);
    // Any other quality builds nothing.
    default:
        return nullptr;
    }
}

} // namespace vq::orvane::v3
