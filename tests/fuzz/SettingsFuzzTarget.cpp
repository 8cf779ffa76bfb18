// libFuzzer's entry point for the settings-file reader: every input goes through fuzz/SettingsFuzzInput (the
// reader, JUCE's reader as the reference, the written form read back); a problem aborts, so libFuzzer keeps the
// input. Built only with -DORVANE3_FUZZ=ON under Clang; scripts/fuzz builds and runs it.
#include "fuzz/SettingsFuzzInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto problem = vq::test::settingsProblem(data, size);
    if (!problem.empty())
    {
        std::fprintf(stderr, "settings fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
