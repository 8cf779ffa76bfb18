#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace vq::test {

struct ProgramRun
{
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    /** Standard output and standard error, as the program wrote them. */
    juce::String output;
};

/**
 * Runs a program (a host such as lv2file, or the renderer) to its end, with extra environment variables
 * (HOME, LV2_PATH: each test gives its hosts its own), and collects what it printed. A program still
 * running after the timeout is killed.
 */
ProgramRun runProgram(const juce::StringArray& command, const std::map<juce::String, juce::String>& environment = {},
                      int timeoutMilliseconds = 120000);

/** The full path of a program on PATH (empty when there is none), for a test to skip when a host is missing. */
juce::String findProgram(const juce::String& name);

} // namespace vq::test
