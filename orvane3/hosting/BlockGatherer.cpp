/*
 * Sizes the ping-pong buffer's slots to one engine block.
 */
#include "orvane3/hosting/BlockGatherer.h"

namespace vq::jp::orvane3 {

void BlockGatherer::configure(EngineBlock block)
{
    pingPong.configure(block.frames(), mainChannels, slots);
}

} // namespace vq::jp::orvane3
