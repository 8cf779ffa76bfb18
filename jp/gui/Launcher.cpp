/*
 * Opens addresses and files by handing an argument list for xdg-open to a replaceable runner held
 * in a function-local static. The default runner, startDetached, forks twice so the program runs
 * as a grandchild and never through a shell. setRunner swaps the runner and resetRunner puts the
 * default back.
 */
#include "jp/gui/Launcher.h"

#include <sys/wait.h>
#include <cerrno>
#include <unistd.h>

#include <string>
#include <vector>

namespace vq::jp {
namespace {

/** Starts the program detached (a grandchild adopted by init): no shell, no zombie. */
bool startDetached(const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;
    // argv points into these strings' buffers, so storage must stay alive and unchanged until
    // execvp has run.
    std::vector<std::string> storage;
    for (const auto& argument : arguments)
        storage.emplace_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // Only async-signal-safe calls from here on.
        setsid();
        // The grandchild runs the program; the middle process exits at once, so the parent waits
        // only briefly and nothing is left to reap.
        if (fork() == 0)
        {
            execvp(argv[0], argv.data());
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure leaves status at 0.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // Success means the middle process exited with 0, which it does after its fork whatever execvp
    // later does.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Launcher::Runner& runner()
{
    // Initialised once with startDetached; setRunner and resetRunner assign through this same
    // reference.
    static Launcher::Runner current = startDetached;
    return current;
}

} // namespace

bool Launcher::openUrl(const juce::URL& address)
{
    const auto text = address.toString(true);
    if (text.isEmpty())
        return false;
    return runner()(juce::StringArray{"xdg-open", text});
}

bool Launcher::openFile(const juce::File& document)
{
    if (document == juce::File())
        return false;
    return runner()(juce::StringArray{"xdg-open", document.getFullPathName()});
}

void Launcher::setRunner(Runner replacement)
{
    runner() = std::move(replacement);
}

void Launcher::resetRunner()
{
    runner() = startDetached;
}

} // namespace vq::jp
