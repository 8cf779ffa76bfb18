// Entry point of the plug-in's tests: JUCE's GUI initialiser (message manager, fonts), flush-to-zero and
// denormals-are-zero as hosts run plug-ins, and HOME in a fresh temporary folder so settings files,
// presets and the error log never touch the user's. No test but the update check's request to a loopback
// server may reach for the network (NetworkGuard).
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/NetworkGuard.h"
#include "vq/ScopedNoDenormals.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_THREAD__)
// The link watcher moves the followers from inside the dragged parameter's listener call, so JUCE's per-parameter
// listener locks nest in whichever order the user drags (dragged, then follower). Only the thread that owns the
// message manager ever nests them; every other thread (host automation) holds one parameter's lock at a time, so
// the cycle ThreadSanitizer's lock-order graph finds cannot deadlock. Data races are still reported.
extern "C" const char* __tsan_default_suppressions()
{
    return "deadlock:LinkWatcher::parameterGestureChanged\n"
           "deadlock:LinkWatcher::parameterValueChanged\n";
}
#endif

int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "orvane3-plugin-tests-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
        return 2;

    const vq::ScopedNoDenormals noDenormals;
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    // Only the update check's request against a server of its own on the loopback interface uses sockets.
    vq::test::NetworkGuard::install(
        {"UpdateCheckTest.TheRealRequestAgainstALoopbackServer", "NetworkGuard.CountsInternetSocketsAndLookups"});
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(home);
    return result;
}
