#pragma once

// libFuzzer's entry point for one fuzz input class (StateFuzzInput, Vst3TrailerFuzzInput, ...): every input goes
// through its run function; a problem aborts, so libFuzzer keeps the input. FuzzProcess.cpp sets the process up.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vq::test {

template <typename Input, std::string (Input::*run)(const std::uint8_t*, std::size_t) = &Input::run>
int fuzzOneInput(const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: JUCE stays up until the process ends (FuzzProcess.cpp).
    static auto* input = new Input;
    const auto problem = (input->*run)(data, size);
    if (!problem.empty())
    {
        std::fprintf(stderr, "fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}

} // namespace vq::test
