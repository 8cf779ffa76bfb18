// The Standalone started with a damaged settings file (~/.config/Orvane3.settings), on the test's own virtual
// display with a HOME of its own: a filter state with a negative size, nesting deeper than JUCE's parser can
// take, a device set-up that is nested text, a processing instruction JUCE's parser loops on, text beside elements
// that JUCE's writer cannot copy, a FIFO in place of the file. Each once stopped the program at every start (a crash or
// a freeze); a filter state of sound base64 whose bytes the plug-in refuses was silently replaced by the defaults as
// the program quit. Now its window appears, closing it ends the program cleanly, the damaged file is kept byte for
// byte under a new name (never over an older one), the error log names both, and the program saves fresh settings
// with the plug-in's default state. A sound file stays in place, and the plug-in state it holds is the one the
// program runs with and saves again.
#include "jp/wrappers/StandaloneSettings.h"
#include "CloseWindow.h"
#include "jp/readers/SafeTreeReader.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/IoFaults.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace {

/** Polls every 100 ms, for at most `seconds`, until the condition holds; its last answer. */
template <typename Condition>
bool pollFor(int seconds, Condition&& condition)
{
    for (int attempt = 0; attempt < seconds * 10; ++attempt)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

/** The windows the display shows for that process. */
std::vector<unsigned long> windowsOf(pid_t pid)
{
    juce::ChildProcess xdotool;
    std::vector<unsigned long> windows;
    if (xdotool.start(juce::StringArray{"xdotool", "search", "--onlyvisible", "--pid", juce::String(pid)}))
        for (const auto& line : juce::StringArray::fromLines(xdotool.readAllProcessOutput().trim()))
            if (line.isNotEmpty())
                windows.push_back(static_cast<unsigned long>(line.getLargeIntValue()));
    return windows;
}

/**
 * The Standalone as a user starts it, with HOME set to a folder of the test's: started, shown, its window closed
 * (the program saves its plug-in state and quits), with the extra environment entries given. What went wrong, or
 * an empty text; a process that crashed or froze is reported (and killed) within the polls' bounds.
 */
juce::String startShowAndQuit(const juce::File& home, const std::vector<std::string>& extraEnvironment = {})
{
    std::vector<std::string> environment{"HOME=" + home.getFullPathName().toStdString()};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string(*variable).rfind("HOME=", 0) != 0)
            environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = ORVANE3_STANDALONE;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return "the Standalone did not start";

    int status = 0;
    bool ended = false;
    const auto hasEnded = [&] { return ended || (ended = ::waitpid(pid, &status, WNOHANG) == pid); };
    const auto describeEnd = [&] {
        return WIFSIGNALED(status) ? "it was killed by signal " + juce::String(WTERMSIG(status))
                                   : "it ended with status " + juce::String(WEXITSTATUS(status));
    };
    if (!pollFor(60, [&] { return hasEnded() || !windowsOf(pid).empty(); }) || hasEnded())
    {
        if (hasEnded())
            return "no window appeared: " + describeEnd();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return "no window appeared within a minute";
    }
    // Asked again every second: a window shown a moment ago may not handle the request yet.
    int polls = 0;
    const bool quit = pollFor(30, [&] {
        if (polls++ % 10 == 0)
            for (const auto window : windowsOf(pid))
                vq::test::askWindowToClose(window);
        return hasEnded();
    });
    if (!quit)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return "the Standalone did not quit when its window was closed";
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? juce::String() : describeEnd();
}

juce::File settingsFileIn(const juce::File& home)
{
    return home.getChildFile(".config/Orvane3.settings");
}

/** The plug-in state saved in a settings file, as the plug-in's tree; invalid when there is none. */
juce::ValueTree savedPluginState(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    const juce::PropertiesFile settings(file, options);
    const auto state = vq::jp::StandaloneSettings::filterState(settings);
    return state.has_value() ? vq::jp::SafeTreeReader::read(state->getData(), state->getSize(), "Orvane3")
                             : juce::ValueTree();
}

/** A settings file as the holder writes it, holding a state of the plug-in's whose input gain is `gain` dB. */
juce::String holderFileWithInputGain(float gain)
{
    vq::jp::orvane3::OrvaneAudioProcessor processor;
    auto* parameter = processor.parameterState.getParameter("InputGain");
    parameter->setValueNotifyingHost(parameter->convertTo0to1(gain));
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"filterState\" val=\"" +
           state.toBase64Encoding() + "\"/>\n  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n</PROPERTIES>\n";
}

juce::String nested(const juce::String& open, const juce::String& close, int depth)
{
    return juce::String::repeatedString(open, depth) + juce::String::repeatedString(close, depth);
}

} // namespace

TEST(StandaloneAppSettings, ADamagedFileIsKeptAsideAndTheProgramStartsWithDefaults)
{
    struct Case
    {
        const char* what;
        juce::String text; // empty: a FIFO
        const char* problem;
    };
    const auto characters = juce::MemoryBlock(3000, true).toBase64Encoding().fromFirstOccurrenceOf(".", false, false);
    juce::MemoryBlock randomBytes(3000);
    juce::Random(361).fillBitsRandomly(randomBytes.getData(), randomBytes.getSize());
    const auto refusedState = randomBytes.toBase64Encoding();
    const Case cases[] = {
        {"a filter state with a negative size",
         "<PROPERTIES><VALUE name=\"filterState\" val=\"-1." + characters + "\"/></PROPERTIES>",
         "the saved plug-in state is damaged"},
        {"a filter state of sound base64 whose bytes the plug-in refuses",
         "<PROPERTIES><VALUE name=\"filterState\" val=\"" + refusedState + "\"/></PROPERTIES>",
         "the saved plug-in state is refused"},
        {"100000 nested elements", "<PROPERTIES>" + nested("<a>", "</a>", 100000) + "</PROPERTIES>",
         "too many elements"},
        {"a device set-up of 100000 nested elements",
         "<PROPERTIES><VALUE name=\"audioSetup\" val=\"" + nested("&lt;a&gt;", "&lt;/a&gt;", 100000) +
             "\"/></PROPERTIES>",
         "too many references"},
        {"a device set-up with a negative buffer size",
         "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceBufferSize=\"-1\"/></VALUE></PROPERTIES>",
         "the saved audio device set-up is damaged"},
        {"a processing instruction before text, on which JUCE's parser loops for ever",
         "<PROPERTIES>x<?pi?>text</PROPERTIES>", "a processing instruction"},
        {"text beside elements, which JUCE's writer cannot copy",
         "<PROPERTIES><VALUE name=\"x\"><v>text<b><c/></b></v></VALUE></PROPERTIES>", "text beside elements"},
        {"a FIFO", {}, "not a regular file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const vq::test::ScopedHome home;
        const auto file = settingsFileIn(home.path());
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        if (c.text.isEmpty())
            ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE(file.replaceWithText(c.text, false, false, nullptr));
        // A copy kept at an earlier start stays as it is.
        const auto earlier = file.getSiblingFile("Orvane3.settings.damaged-1");
        ASSERT_TRUE(earlier.replaceWithText("kept before"));

        EXPECT_EQ(startShowAndQuit(home.path()).toStdString(), "");

        const auto kept = file.getSiblingFile("Orvane3.settings.damaged-2");
        EXPECT_EQ(earlier.loadFileAsString(), "kept before");
        if (c.text.isEmpty())
        {
            struct stat info
            {};
            EXPECT_TRUE(::lstat(kept.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO(info.st_mode));
        }
        else
            EXPECT_TRUE(kept.loadFileAsString() == c.text) << "the kept file differs";
        // A state the plug-in refuses: first the plug-in's line with its reader's reason.
        auto log = home.path().getChildFile("vorquell.error.log").loadFileAsString();
        if (juce::String(c.problem) == "the saved plug-in state is refused")
        {
            EXPECT_TRUE(log.startsWith("Orvane3: a saved state of ")) << log;
            log = log.fromFirstOccurrenceOf("\n", false, false);
        }
        EXPECT_EQ(log, "Settings file " + file.getFullPathName() + " could not be read (" + c.problem + "): kept as " +
                           kept.getFullPathName() + "; the defaults are used.\n");
        // The program saved settings of its own as it quit, a sound file with the plug-in's default state.
        EXPECT_EQ(vq::jp::StandaloneSettings::problemWith(file).describe().toStdString(), "");
        EXPECT_TRUE(savedPluginState(file).isValid());
    }
}

TEST(StandaloneAppSettings, ASoundFileStaysAndItsPluginStateIsInstalled)
{
    const vq::test::ScopedHome home;
    const auto file = settingsFileIn(home.path());
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(holderFileWithInputGain(-7.5f)));
    EXPECT_EQ(startShowAndQuit(home.path()).toStdString(), "");
    EXPECT_FALSE(file.getSiblingFile("Orvane3.settings.damaged-1").exists());
    EXPECT_FALSE(home.path().getChildFile("vorquell.error.log").exists());
    // The program rewrote the file as it closed (its window position is new there), with the plug-in state it ran
    // with: the one the file held.
    EXPECT_TRUE(file.loadFileAsString().contains("name=\"windowX\""));
    const auto state = savedPluginState(file);
    ASSERT_TRUE(state.isValid());
    EXPECT_FLOAT_EQ(static_cast<float>(state.getChildWithProperty("id", "InputGain")["value"]), -7.5f);
}

// The disk full as the program saves its settings (after a change and as it quits): JUCE's own save cut the file
// short and the next start set it aside, with the plug-in's state and the audio set-up. The file stays byte for
// byte, the error log says why, and the next start runs with the state it holds.
TEST(StandaloneAppSettings, AFullDiskAtQuitLeavesTheFileAsItWas)
{
    const vq::test::ScopedHome home;
    const auto file = settingsFileIn(home.path());
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    const auto sound = holderFileWithInputGain(-7.5f);
    const auto folder = std::filesystem::canonical(file.getParentDirectory().getFullPathName().toStdString()).string();
    const auto log = home.path().getChildFile("vorquell.error.log");
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t(sound.length() / 2)})
    {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(file.replaceWithText(sound));
        const auto before = file.loadFileAsString();
        log.deleteFile();
        const vq::test::IoFault full{vq::test::IoCall::write, ENOSPC, offset, folder};
        EXPECT_EQ(startShowAndQuit(home.path(), {"LD_PRELOAD=" + vq::test::ioFaultLibrary(),
                                                 vq::test::ioFaultEnvironment(full)})
                      .toStdString(),
                  "");
        EXPECT_TRUE(file.loadFileAsString() == before) << "the file changed";
        EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "Orvane3*"), 1);
        EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, ".*"), 0) << "a new file left";
        // The plug-in's shared settings below the same folder fail too, and say so in a line of their own.
        const auto lines = juce::StringArray::fromLines(log.loadFileAsString().trimEnd());
        int standaloneLines = 0;
        for (const auto& line : lines)
            if (line.startsWith("Standalone settings file "))
            {
                ++standaloneLines;
                EXPECT_TRUE(line.startsWith("Standalone settings file " + file.getFullPathName() +
                                            " not saved: could not write ") &&
                            line.endsWith(": No space left on device."))
                    << line;
            }
        EXPECT_EQ(standaloneLines, 1) << log.loadFileAsString();
    }
    // With room again: the program runs with the state the file held, and saves.
    log.deleteFile();
    EXPECT_EQ(startShowAndQuit(home.path()).toStdString(), "");
    EXPECT_FALSE(log.exists());
    EXPECT_TRUE(file.loadFileAsString().contains("name=\"windowX\""));
    const auto state = savedPluginState(file);
    ASSERT_TRUE(state.isValid());
    EXPECT_FLOAT_EQ(static_cast<float>(state.getChildWithProperty("id", "InputGain")["value"]), -7.5f);
}
