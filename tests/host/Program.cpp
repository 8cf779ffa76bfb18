/*
 * Runs command-line programs for the tests and finds them on PATH. runProgram puts /usr/bin/env
 * and NAME=VALUE pairs in front of the command, collects standard output and standard error while
 * the child runs, kills it once past the deadline, and reports whether it started and finished,
 * its exit code and what it printed.
 */
#include "Program.h"

namespace vq::test {

ProgramRun runProgram(const juce::StringArray& command, const std::map<juce::String, juce::String>& environment,
                      int timeoutMilliseconds)
{
    // env(1) puts the variables in front of the program's own environment.
    juce::StringArray arguments{"/usr/bin/env"};
    for (const auto& [name, value] : environment)
        arguments.add(name + "=" + value);
    arguments.addArray(command);

    ProgramRun run;
    juce::ChildProcess child;
    run.started = child.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (!run.started)
        return run;
    // Read while it runs, so a program that prints a lot never blocks on a full pipe.
    juce::MemoryOutputStream printed;
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    char buffer[4096];
    for (;;)
    {
        // The loop stops only after a read returns nothing, so output still in the pipe is
        // collected before the child's exit ends the loop.
        const auto count = child.readProcessOutput(buffer, sizeof(buffer));
        if (count > 0)
            printed.write(buffer, static_cast<size_t>(count));
        else if (!child.isRunning())
            break;
        else if (juce::Time::getMillisecondCounter() > deadline)
        {
            child.kill();
            break;
        }
        else
            juce::Thread::sleep(5);
    }
    run.finished = child.waitForProcessToFinish(1000);
    // A child that has not ended within a second after the loop gets -1, the same as one that
    // never started.
    run.exitCode = run.finished ? static_cast<int>(child.getExitCode()) : -1;
    run.output = printed.toString();
    return run;
}

juce::String findProgram(const juce::String& name)
{
    for (const auto& folder :
         juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", ""), ":", ""))
    {
        const auto candidate = juce::File(folder).getChildFile(name);
        // Empty PATH entries are skipped, and the first folder holding the name wins.
        if (folder.isNotEmpty() && candidate.existsAsFile())
            return candidate.getFullPathName();
    }
    return {};
}

} // namespace vq::test
