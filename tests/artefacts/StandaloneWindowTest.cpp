// The Standalone as a user starts it, on the test's own virtual display, without a sound card and with a HOME of
// its own: JUCE's window shows the notice that the audio input is muted (JUCE's light notice bar, its label and
// "Settings..." button drawn by our look and feel), whose texts must stand out from the boxes they are drawn in.
// What the display shows is read back.
#include "ShippedPresets.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/gui/ComponentSearch.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::factoryPresetFiles;
using vq::test::findDescendantNamed;
using vq::test::filesIn;

namespace {

/** Runs a program with an argument list; its output, and its exit status in `status` (-1: did not run). */
juce::String run(const juce::StringArray& arguments, int& status)
{
    juce::ChildProcess process;
    status = -1;
    if (!process.start(arguments))
        return {};
    const auto output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish(30000))
        status = static_cast<int>(process.getExitCode());
    return output;
}

/** Polls the condition every 50 ms until it holds, for at most 20 s; its last answer. */
bool waitUntil(const std::function<bool()>& condition)
{
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

/** WCAG's contrast ratio of two opaque colours: 1 for equal ones, 21 for black and white. */
float contrast(juce::Colour a, juce::Colour b)
{
    const auto luminance = [](juce::Colour colour) {
        const auto linear = [](juce::uint8 component) {
            const auto c = static_cast<float>(component) / 255.0f;
            return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * linear(colour.getRed()) + 0.7152f * linear(colour.getGreen()) +
               0.0722f * linear(colour.getBlue());
    };
    const auto la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

/** What the display shows in `area` (xwd, netpbm), or an invalid image. */
juce::Image screenArea(juce::Rectangle<int> area)
{
    const auto file = juce::File::createTempFile(".png");
    int status = 0;
    run({"bash", "-c", "xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '" + file.getFullPathName() + "'"},
        status);
    const auto image = status == 0 ? juce::ImageFileFormat::loadFrom(file) : juce::Image();
    file.deleteFile();
    return image.isValid() ? image.getClippedImage(area) : juce::Image();
}

/** The first row at least half of whose pixels have the colour, or -1. */
int firstRowMostlyOf(const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
    {
        int matching = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            matching += image.getPixelAt(x, y).getARGB() == colour.getARGB() ? 1 : 0;
        if (2 * matching >= image.getWidth())
            return y;
    }
    return -1;
}

/** Text drawn on a box: the box's colour (the commonest in the area), and how the other pixels stand out. */
struct TextOnBox
{
    juce::String box;
    /** The largest contrast of any pixel against the box: the ink, not just its anti-aliased edges. */
    float bestContrast = 1.0f;
    /** Pixels at a contrast of 3:1 or more. */
    int inkedPixels = 0;
};

TextOnBox textOn(const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt(x, y).getARGB()];
    if (counts.empty())
        return {};
    const juce::Colour box(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                               return a.second < b.second;
                           })->first);
    TextOnBox text{box.toDisplayString(false)};
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = contrast(image.getPixelAt(x, y), box);
            text.bestContrast = std::max(text.bestContrast, c);
            text.inkedPixels += c >= 3.0f ? 1 : 0;
        }
    return text;
}

/**
 * The Standalone running with a HOME of its own until the object goes, its window on the display and JUCE's
 * notice bar in it (a light-yellow band of 29 rows and a darker line across the window, above the editor).
 */
class StandaloneOnScreen
{
public:
    StandaloneOnScreen(const juce::File& program, const juce::File& home)
    {
        if (!process.start(juce::StringArray{"env", "HOME=" + home.getFullPathName(), program.getFullPathName()}, 0))
            return;
        const bool shown = waitUntil([this] {
            int status = 0;
            const auto ids = run({"xdotool", "search", "--onlyvisible", "--name", "^Orvane3$"}, status).trim();
            window = status == 0 ? juce::StringArray::fromLines(ids)[0] : juce::String();
            return window.isNotEmpty();
        });
        // The window is painted some time after it is shown: the bar is there once the display shows it.
        if (shown)
            waitUntil([this] {
                area = windowArea();
                shot = screenArea(area);
                findNoticeBar();
                return !bar.isEmpty();
            });
    }

    ~StandaloneOnScreen() { process.kill(); }

    /** The window's size on the display when it was found. */
    juce::Rectangle<int> windowBounds() const { return area; }

    /**
     * Quits as a user ending it from a terminal would (Ctrl-C: SIGINT, on which JUCE's application quits and
     * closes its window); true when the program ended within 30 s.
     */
    bool quit()
    {
        int status = 0;
        const auto pid = run({"xdotool", "getwindowpid", window}, status).trim();
        if (status != 0 || pid.getIntValue() <= 0)
            return false;
        run({"kill", "-INT", pid}, status);
        return status == 0 && process.waitForProcessToFinish(30000);
    }

    /** The window as the display showed it once the notice bar was there. */
    const juce::Image& screenshot() const { return shot; }
    /** The notice bar within the window; empty when none was found. */
    juce::Rectangle<int> noticeBar() const { return bar; }
    /** The editor's top-left corner on the screen: below the notice bar, at its left edge. */
    juce::Point<int> editorOnScreen() const { return area.getPosition() + bar.getBottomLeft().translated(0, 1); }

    /** How many windows of the Standalone (its main window, open menus) the display shows. */
    static int visibleWindows()
    {
        int status = 0;
        const auto ids = run({"xdotool", "search", "--onlyvisible", "--class", "^Orvane3$"}, status).trim();
        return status == 0 && ids.isNotEmpty() ? juce::StringArray::fromLines(ids).size() : 0;
    }

    /** Keys or pointer moves for the window (xdotool's arguments after "xdotool"); true when they were sent. */
    static bool send(const juce::StringArray& arguments)
    {
        int status = 0;
        auto command = arguments;
        command.insert(0, "xdotool");
        run(command, status);
        return status == 0;
    }

private:
    juce::Rectangle<int> windowArea() const
    {
        int status = 0;
        const auto text = run({"xdotool", "getwindowgeometry", "--shell", window}, status);
        std::map<juce::String, int> values;
        for (const auto& line : juce::StringArray::fromLines(text))
            values[line.upToFirstOccurrenceOf("=", false, false)] =
                line.fromFirstOccurrenceOf("=", false, false).getIntValue();
        return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }

    void findNoticeBar()
    {
        const auto yellow = juce::Colours::lightgoldenrodyellow.getARGB();
        const auto top = shot.isValid() ? firstRowMostlyOf(shot, juce::Colour(yellow)) : -1;
        if (top < 0)
            return;
        int left = 0, right = shot.getWidth();
        while (left < right && shot.getPixelAt(left, top + 1).getARGB() != yellow)
            ++left;
        while (right > left && shot.getPixelAt(right - 1, top + 1).getARGB() != yellow)
            --right;
        bar = {left, top, right - left, 29};
    }

    juce::ChildProcess process;
    juce::String window;
    juce::Rectangle<int> area;
    juce::Image shot;
    juce::Rectangle<int> bar;
};

} // namespace

TEST(StandaloneWindow, TheMutedInputNoticeAndItsButtonAreReadable)
{
    vq::test::ScopedHome home;
    const StandaloneOnScreen standalone(juce::File(ORVANE3_STANDALONE), home.path());
    const auto bar = standalone.noticeBar();
    ASSERT_FALSE(bar.isEmpty()) << "no window with a notice bar appeared";

    // The label lies 5 pixels inside the bar, 20 high, leaving 70 pixels on the right to the "Settings..." button.
    const juce::Rectangle<int> label(bar.getX() + 5, bar.getY() + 5, bar.getWidth() - 10 - 70, 20);
    const juce::Rectangle<int> button(label.getRight(), label.getY(), 70, 20);
    ASSERT_GT(label.getWidth(), 200);
    // Each text must stand out from the box it is drawn in (inside the boxes, clear of their rounded corners).
    for (const auto& [what, area] : {std::pair<const char*, juce::Rectangle<int>>{"the notice", label.reduced(8, 2)},
                                     {"the settings button", button.reduced(6, 3)}})
    {
        SCOPED_TRACE(what);
        const auto text = textOn(standalone.screenshot(), area);
        EXPECT_GE(text.bestContrast, 4.5f) << "the text hardly differs from its box (" << text.box << ")";
        EXPECT_GE(text.inkedPixels, 40) << "too little text stands out from its box";
    }

    // Kept for a look.
    const auto keep = juce::File(ORVANE3_ARTEFACT_TEST_OUTPUT).getChildFile("standalone-notice.png");
    juce::FileOutputStream out(keep);
    if (out.openedOk() && out.setPosition(0) && out.truncate().wasOk())
        juce::PNGImageFormat().writeImageToStream(standalone.screenshot(), out);
}

TEST(StandaloneWindow, RestoreFactoryPresetsFindsThemFromTheBuildTreeAndFromAnInstall)
{
    // Where the preset button lies in an editor of the size the Standalone opens with (a fresh HOME: the base).
    vq::test::ScopedHome home;
    juce::Point<int> presetButton;
    {
        OrvaneAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        auto* button = findDescendantNamed(*editor, "button preset");
        ASSERT_NE(button, nullptr);
        presetButton = editor->getLocalArea(button, button->getLocalBounds()).getCentre();
    }

    const auto prefix = home.path().getChildFile("prefix");
    int status = 0;
    const auto output =
        run({ORVANE3_CMAKE, "--install", ORVANE3_BUILD_DIR, "--prefix", prefix.getFullPathName()}, status);
    ASSERT_EQ(status, 0) << output;
    // One more preset in the installed copy only: what is restored came from this prefix and nowhere else.
    const auto installedPresets = prefix.getChildFile("share/Vorquell/Factory Presets/Orvane3");
    ASSERT_TRUE(installedPresets.getChildFile(factoryPresetFiles()[0])
                    .copyFileTo(installedPresets.getChildFile("Only In This Prefix.vqp")));

    for (const auto& program : {juce::File(ORVANE3_STANDALONE), prefix.getChildFile("bin/Orvane3")})
    {
        SCOPED_TRACE(program.getFullPathName());
        auto expected = factoryPresetFiles();
        if (program.isAChildOf(prefix))
        {
            expected.add("Only In This Prefix.vqp");
            expected.sort(false);
        }
        const auto user = home.path().getChildFile(program.getParentDirectory().getFileName() + " user");
        ASSERT_TRUE(user.createDirectory());
        const juce::File presetFolder(user.getChildFile(".local/share/Vorquell Audio/Orvane3"));
        const StandaloneOnScreen standalone(program, user);
        ASSERT_FALSE(standalone.noticeBar().isEmpty()) << "no window appeared";
        // The first start fills the preset folder with the same files: empty it, so that only a restore can bring
        // them back, and a restore still rewriting them cannot pass for one that finished.
        ASSERT_TRUE(waitUntil([&] { return filesIn(presetFolder) == expected; })) << "the first start filled nothing";
        for (const auto& entry : presetFolder.findChildFiles(juce::File::findFilesAndDirectories, false))
            ASSERT_TRUE(entry.deleteRecursively()) << entry.getFullPathName();
        ASSERT_TRUE(filesIn(presetFolder).isEmpty());

        // The preset menu (a window of its own once it is open), then by keys, which the program handles in order:
        // the menu's last entry ("Options"), into that sub-menu, down to its third entry, chosen.
        const auto click = standalone.editorOnScreen() + presetButton;
        ASSERT_EQ(StandaloneOnScreen::visibleWindows(), 1);
        ASSERT_TRUE(
            StandaloneOnScreen::send({"mousemove", juce::String(click.x), juce::String(click.y), "click", "1"}));
        ASSERT_TRUE(waitUntil([] { return StandaloneOnScreen::visibleWindows() == 2; })) << "the menu did not open";
        ASSERT_TRUE(StandaloneOnScreen::send({"key", "Up", "Right", "Down", "Down", "Return"}));
        // Each preset is written to a new file beside it and renamed: wait for the last rename, not for a count.
        EXPECT_TRUE(waitUntil([&] { return filesIn(presetFolder) == expected; }));
        EXPECT_EQ(filesIn(presetFolder).joinIntoString("\n"), expected.joinIntoString("\n"));
    }
}

TEST(StandaloneWindow, ItOpensAsWideAsItWasClosedRestartAfterRestart)
{
    // A user who starts the Standalone, closes it and starts it again, in either layout of the editor, gets the
    // same window each time, and the same width stored.
    for (const bool expanded : {true, false})
    {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        vq::test::ScopedHome home;
        const auto storedWidth = [] {
            OrvaneAudioProcessor reader;
            auto& file = reader.getPropertiesFile(OrvaneAudioProcessor::settingsSection, false);
            file.reload();
            return file.getValue("UIWidth", "<none>");
        };
        {
            OrvaneAudioProcessor writer;
            writer.setValue("UIWidth", 1000, OrvaneAudioProcessor::settingsSection, false);
            writer.setValue("controls_stretched", expanded, OrvaneAudioProcessor::settingsSection, false);
        }
        juce::Rectangle<int> first;
        for (int start = 0; start < 4; ++start)
        {
            SCOPED_TRACE("start " + juce::String(start));
            StandaloneOnScreen standalone(juce::File(ORVANE3_STANDALONE), home.path());
            ASSERT_FALSE(standalone.noticeBar().isEmpty()) << "no window appeared";
            if (start == 0)
                first = standalone.windowBounds();
            EXPECT_EQ(standalone.windowBounds().getWidth(), first.getWidth());
            EXPECT_EQ(standalone.windowBounds().getHeight(), first.getHeight());
            ASSERT_TRUE(standalone.quit()) << "the Standalone did not end";
            EXPECT_EQ(storedWidth(), "1000");
        }
    }
}
