#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vq::jp {

/**
 * Opens a web address or a document with the desktop's default application:
 * xdg-open started with an argument list, never through a shell (JUCE's own
 * openDocument and launchInDefaultBrowser run "/bin/sh -c"). Only addresses and
 * files the program itself fixes are ever opened; nothing that arrived from the
 * network. The child is detached, so it leaves no zombie behind.
 *
 * Threads: message thread.
 */
class Launcher
{
public:
    /** Runs the argument list (program first); true when it could be started. */
    using Runner = std::function<bool(const juce::StringArray& arguments)>;

    static bool openUrl(const juce::URL& address);
    static bool openFile(const juce::File& document);

    /** Tests: records the argument lists instead of starting programs. */
    static void setRunner(Runner runner);
    /** Back to xdg-open. */
    static void resetRunner();
};

} // namespace vq::jp
