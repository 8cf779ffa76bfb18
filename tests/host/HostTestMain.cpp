// Entry point of the hosting tests: JUCE's GUI initialiser (plug-ins need a message manager), and HOME in
// a fresh temporary folder so the plug-in's settings and presets never touch the user's.
#include "LoadedPlugin.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "orvane3-host-tests-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
        return 2;

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        if (argc == 2 && std::string(argv[1]) == vq::test::reportBusesArgument)
        {
            // Run as a copy of this binary from another folder: report what the plug-in offers there.
            std::cout << vq::test::reportVst3OutputBuses() << std::endl;
        }
        else
        {
            ::testing::InitGoogleTest(&argc, argv);
            result = RUN_ALL_TESTS();
        }
    }
    std::filesystem::remove_all(home);
    return result;
}
