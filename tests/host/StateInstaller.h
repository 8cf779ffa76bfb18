#pragma once

#include "LoadedPlugin.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vq::test {

constexpr const char* installStatesArgument = "--install-states";

/** What a host sees after installing a state: the wrapper's "Bypass" (-1 when it has none) and the plug-in's own
 * values. */
struct InstalledState
{
    float bypass = -1.0f;
    std::vector<float> values;

    bool operator==(const InstalledState& other) const { return bypass == other.bypass && values == other.values; }
};

/** For test messages: the bypass, and the values that differ from `other` (all when there is none). */
std::string describe(const InstalledState& state, const InstalledState* other = nullptr);

inline void PrintTo(const InstalledState& state, std::ostream* out)
{
    *out << describe(state);
}

/** What a hosted instance shows now. */
InstalledState installedState(juce::AudioPluginInstance& instance);

/**
 * Installs the bytes as a host restoring a session: VST3, the component state (the plug-in's state and the
 * wrapper's trailer) inside JUCE's host state; LV2, the state string's text in the host's Turtle. Then runs one
 * block (an LV2 plug-in reports restored values from its processing call).
 */
bool installHostState(juce::AudioPluginInstance& instance, Format format, const juce::MemoryBlock& bytes);

/**
 * Installs each case in a child process of this test binary, so that a case that crashes or freezes the host
 * fails the test instead of ending or stopping the test run: the child loads the plug-in, and for each case
 * installs `reset`, then the case, and reports installedState. A child that crashes, or is still running after
 * the timeout (then it is killed), leaves `error` naming the case it was installing.
 */
struct InstallRun
{
    std::map<juce::String, InstalledState> results;
    juce::String error;
};
InstallRun installInChild(Format format, const juce::MemoryBlock& reset,
                          const std::map<juce::String, juce::MemoryBlock>& cases, int timeoutMilliseconds = 120000);

/** The child's side: the arguments after installStatesArgument. Returns the exit status. */
int installStates(const juce::StringArray& arguments);

} // namespace vq::test
