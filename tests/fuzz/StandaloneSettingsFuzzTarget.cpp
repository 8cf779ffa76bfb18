// The Standalone's settings readers: every input, as the settings file, goes through
// fuzz/StandaloneSettingsFuzzInput.
#include "fuzz/FuzzTarget.h"
#include "fuzz/StandaloneSettingsFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return vq::test::fuzzOneInput<vq::test::StandaloneSettingsFuzzInput>(data, size);
}
