// The LV2 client's state-string reader: every input, as a restored string, goes through
// fuzz/Lv2StateStringFuzzInput.
#include "fuzz/FuzzTarget.h"
#include "fuzz/Lv2StateStringFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return vq::test::fuzzOneInput<vq::test::Lv2StateStringFuzzInput>(data, size);
}
