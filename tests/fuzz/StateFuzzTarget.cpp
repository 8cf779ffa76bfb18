// The state readers: every input goes through fuzz/StateFuzzInput (SafeTreeReader, a host restore, a preset
// load, then the soundness checks).
#include "fuzz/FuzzTarget.h"
#include "fuzz/StateFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return vq::test::fuzzOneInput<vq::test::StateFuzzInput>(data, size);
}
