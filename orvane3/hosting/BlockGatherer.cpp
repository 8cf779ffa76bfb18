#include "orvane3/hosting/BlockGatherer.h"

namespace vq::jp::orvane3 {

void BlockGatherer::configure(std::uint32_t length)
{
    pingPong.configure(length, mainChannels, slots);
}

} // namespace vq::jp::orvane3
