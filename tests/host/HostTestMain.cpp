// Entry point of the hosting tests: JUCE's GUI initialiser (plug-ins need a message manager), and HOME in
// a fresh temporary folder so the plug-in's settings and presets never touch the user's.
#include "HostTestFiles.h"
#include "LoadedPlugin.h"
#include "StandaloneJackFiles.h"
#include "StateInstaller.h"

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
        else if (argc == 3 && std::string(argv[1]) == vq::test::writeJalvFilesArgument)
        {
            // For jalv-parameters.sh: the default preset and the state it runs jalv with, made by the plug-in.
            result = vq::test::writeJalvFiles(juce::File(argv[2])) ? 0 : 1;
        }
        else if (argc == 3 && std::string(argv[1]) == vq::test::writeOfflinePresetArgument)
        {
            // For lv2file-offline-runs.sh: the preset it renders with.
            result = vq::test::writeOfflineMasterPreset(juce::File(argv[2])) ? 0 : 1;
        }
        else if (argc == 3 && std::string(argv[1]) == vq::test::writeStandaloneJackSettingsArgument)
        {
            // For standalone-jack.sh: the Standalone's settings file, JACK as its device, the plug-in neutral.
            result = vq::test::writeStandaloneJackSettings(juce::File(argv[2])) ? 0 : 1;
        }
        else if (argc == 4 && std::string(argv[1]) == vq::test::checkStandaloneJackRecordingArgument)
        {
            // For standalone-jack.sh: what the Standalone played through JACK, held against the renderer.
            result = vq::test::checkStandaloneJackRecording(juce::File(argv[2]), juce::File(argv[3])) ? 0 : 1;
        }
        else if (argc == 5 && std::string(argv[1]) == vq::test::installStatesArgument)
        {
            // For the state tests: states that may crash or freeze a host, installed in a process of their own.
            result = vq::test::installStates({argv[2], argv[3], argv[4]});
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
