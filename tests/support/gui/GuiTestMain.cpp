// Entry point of the editor's tests: JUCE's GUI initialiser (message manager, desktop, fonts), flush-to-zero
// and denormals-are-zero as hosts run plug-ins, and HOME in a fresh temporary folder so settings files,
// presets and the error log never touch the user's. The main thread is JUCE's message thread. No test may reach
// for the network (NetworkGuard).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/NetworkGuard.h"
#include "vq/ScopedNoDenormals.h"

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "orvane3-gui-tests-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
        return 2;

    // JUCE loads X's libraries at run time and unloads them at shutdown; kept loaded, the allocations Xlib
    // keeps for the life of the process (its locale and input-method tables) are named after their library,
    // and the leak checker's suppressions (x11-leaks.supp) can tell them from ours.
    for (const char* library : {"libX11.so.6", "libxcb.so.1", "libXext.so.6", "libXcursor.so.1", "libXrandr.so.2",
                                "libXinerama.so.1", "libXrender.so.1"})
        dlopen(library, RTLD_LAZY | RTLD_NODELETE);

    const vq::ScopedNoDenormals noDenormals;
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest(&argc, argv);
        vq::test::NetworkGuard::install({"NetworkGuard.CountsInternetSocketsAndLookups"});
        result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(home);
    return result;
}
