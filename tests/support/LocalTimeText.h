#pragma once

#include <juce_core/juce_core.h>

#include <ctime>

namespace vq::test {

/** A moment as the settings file stores the last update check: local time, "YYYY-MM-DD hh:mm:ss". */
inline juce::String localTimeText(juce::Time when)
{
    const auto seconds = static_cast<std::time_t>(when.toMilliseconds() / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace vq::test
