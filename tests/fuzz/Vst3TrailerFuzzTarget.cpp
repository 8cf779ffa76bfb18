// The VST3 wrapper's trailer reader: every input, as a component state, goes through fuzz/Vst3TrailerFuzzInput.
#include "fuzz/FuzzTarget.h"
#include "fuzz/Vst3TrailerFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return vq::test::fuzzOneInput<vq::test::Vst3TrailerFuzzInput>(data, size);
}
