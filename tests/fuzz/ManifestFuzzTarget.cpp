// libFuzzer's entry point for the update manifest's reader: every input goes through fuzz/ManifestFuzzInput (the
// reader, its limits, JUCE's writer and parser as the reference); a problem aborts, so libFuzzer keeps the input.
// Built only with -DORVANE3_FUZZ=ON under Clang; scripts/fuzz builds and runs it.
#include "fuzz/ManifestFuzzInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto problem = vq::test::manifestProblem(data, size);
    if (!problem.empty())
    {
        std::fprintf(stderr, "manifest fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
