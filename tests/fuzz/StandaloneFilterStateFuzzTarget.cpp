// The Standalone's saved plug-in state: every input, as the state in a settings file the holder wrote, goes
// through fuzz/StandaloneSettingsFuzzInput.
#include "fuzz/FuzzTarget.h"
#include "fuzz/StandaloneSettingsFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vq::test::StandaloneSettingsFuzzInput;
    return vq::test::fuzzOneInput<StandaloneSettingsFuzzInput, &StandaloneSettingsFuzzInput::runFilterState>(data,
                                                                                                             size);
}
