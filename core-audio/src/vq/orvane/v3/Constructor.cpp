#include "vq/orvane/v3/Constructor.h"

#include "vq/orvane/v3/Processor.h"

namespace vq::orvane::v3 {

namespace {

template <typename T>
std::shared_ptr<Interface> build(const parameter::Static& record)
{
    auto engine = std::make_shared<Processor<T>>();
    if (!engine->initialize(record))
        return nullptr;
    return engine;
}

} // namespace

std::shared_ptr<Interface> Constructor::operator()(const parameter::Static& record) const
{
    switch (static_cast<unsigned>(record.quality))
    {
    case 0:
    case 1:
        return build<float>(record);
    case 2:
        return build<double>(record);
    default:
        return nullptr;
    }
}

} // namespace vq::orvane::v3
