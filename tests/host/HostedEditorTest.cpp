// The plug-in's editor as a host shows it: the built VST3, loaded through JUCE's hosting, opens its editor in a
// window of the host's on a display. What the display shows (read back from the X server) proves
// that the editor painted itself, that its meters move while the host processes audio on a thread of its own,
// and that it paints the larger area a resize gives it; the editor then closes while audio still runs, and the
// plug-in is released and destroyed. These tests need a display: ctest runs them under Xvfb
// (tests/support/gui/run-under-xvfb.sh), the other host tests without one.
#include "LoadedPlugin.h"
#include "PluginState.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <set>
#include <thread>

using vq::test::Format;
using vq::test::pumpUntil;

namespace {

/**
 * The host's window: it owns the plug-in's editor and shows it at the editor's own size on the desktop. The
 * editor closes before the window goes: the plug-in's own window lives inside this one. Message thread.
 */
class HostWindow : public juce::Component
{
public:
    explicit HostWindow(std::unique_ptr<juce::AudioProcessorEditor> shown) : editor(std::move(shown))
    {
        addAndMakeVisible(*editor);
        setBounds(editor->getLocalBounds().withPosition(10, 10));
        addToDesktop(0);
        setVisible(true);
    }

    ~HostWindow() override
    {
        // JUCE's host side queues a message that points at its window embedding when the plug-in's window moves
        // (XEmbedComponent on a ConfigureNotify) and would run it after the close: those are delivered first,
        // until none is left, with nothing delivered between the last and the close. (A pause instead leaves
        // whatever the last turn of the loop queued; on a loaded machine that crashed the next turn.) X events
        // read after the close find no embedding to queue a message for.
        vq::test::pumpPending();
        editor.reset();
        removeFromDesktop();
    }

    /** The editor asked for another size (or the host gave it one): the window follows. */
    void childBoundsChanged(juce::Component* child) override
    {
        if (child == editor.get())
            setSize(editor->getWidth(), editor->getHeight());
    }

    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/**
 * What the X server shows in `area` of the screen, read back with xwd; an invalid image on failure. The message
 * loop runs for a while first: reading the screen back blocks it, and on a loaded machine the embedding of the
 * plug-in's window (several round trips with the X server) would otherwise hardly progress between reads.
 */
juce::Image screenshot(juce::Rectangle<int> area)
{
    vq::test::pumpMessages(250);
    const auto file = juce::File::createTempFile(".png");
    juce::ChildProcess process;
    const auto command = "xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '" + file.getFullPathName() + "'";
    if (!process.start(juce::StringArray{"bash", "-c", command}) || !process.waitForProcessToFinish(30000))
        return {};
    const auto image = juce::ImageFileFormat::loadFrom(file);
    file.deleteFile();
    return image.isValid() ? image.getClippedImage(area) : juce::Image();
}

/** How many different colours `image` holds: one means nothing was painted. */
size_t colourCount(const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size();
}

bool differ(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return true;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return true;
    return false;
}

/**
 * The host's audio thread: from start() until stop(), blocks of a 1 kHz sine at -6 dBFS on every channel, about
 * as fast as a sound card asks for them. Threads: start, stop and blocks from the test's thread; the blocks are
 * processed on a thread of its own.
 */
class AudioThread
{
public:
    AudioThread(juce::AudioPluginInstance& plugin, int blockSize) : instance(plugin), size(blockSize) {}
    ~AudioThread() { stop(); }

    void start()
    {
        thread = std::thread([this] {
            juce::AudioBuffer<float> buffer(
                juce::jmax(2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), size);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const double step = juce::MathConstants<double>::twoPi * 1000.0 / 44100.0;
            while (!stopping.load())
            {
                for (int i = 0; i < size; ++i, phase += step)
                    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                        buffer.setSample(channel, i, 0.5f * static_cast<float>(std::sin(phase)));
                instance.processBlock(buffer, midi);
                ++blocks;
                // About real time, as a sound card would ask.
                std::this_thread::sleep_for(std::chrono::milliseconds(size * 1000 / 44100));
            }
        });
    }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks{0};

private:
    juce::AudioPluginInstance& instance;
    const int size;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

class HostedEditor : public ::testing::TestWithParam<Format>
{};

} // namespace

TEST_P(HostedEditor, PaintsMetersWhileAudioRunsFollowsAResizeAndClosesCleanly)
{
    constexpr int blockSize = 512;
    juce::String error;
    auto instance = vq::test::loadPlugin(GetParam(), 44100.0, blockSize, &error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(instance->hasEditor());
    instance->prepareToPlay(44100.0, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> created(instance->createEditorIfNeeded());
    ASSERT_NE(created, nullptr);
    ASSERT_GT(created->getWidth(), 0);
    ASSERT_GT(created->getHeight(), 0);
    // Declared between the plug-in and the audio thread: after a failure the audio stops, the editor closes and then
    // the plug-in goes.
    auto window = std::make_unique<HostWindow>(std::move(created));
    auto& editor = window->editor;

    // Painted: the editor's area holds the many colours of its controls and texts.
    juce::Image silent;
    ASSERT_TRUE(pumpUntil(
        [&] {
            silent = screenshot(window->getScreenBounds());
            return silent.isValid() && colourCount(silent) > 20;
        },
        60000))
        << "the editor painted nothing";

    // The meters move with the audio a thread of the host's processes.
    AudioThread audio(*instance, blockSize);
    audio.start();
    ASSERT_TRUE(pumpUntil(
        [&] { return audio.blocks.load() > 10 && differ(screenshot(window->getScreenBounds()), silent); }, 60000))
        << "the editor shows no change while audio runs";

    // Resized by the host, the editor paints its larger area (new pixels right and below the old ones).
    const auto before = editor->getBounds();
    const auto wanted = before.withSizeKeepingCentre(before.getWidth() * 5 / 4, before.getHeight() * 5 / 4)
                            .withPosition(before.getPosition());
    ASSERT_TRUE(juce::Desktop::getInstance().getDisplays().getTotalBounds(true).contains(
        wanted.translated(window->getScreenX(), window->getScreenY())))
        << "the display is too small for " << wanted.toString();
    editor->setBounds(wanted);
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (editor->getWidth() <= before.getWidth() || editor->getHeight() <= before.getHeight())
                return false;
            const auto grown = screenshot(window->getScreenBounds());
            if (!grown.isValid())
                return false;
            const auto right = grown.getClippedImage(
                grown.getBounds().withTrimmedLeft(before.getWidth()).withTrimmedTop(before.getHeight() / 4));
            return colourCount(right) > 5;
        },
        60000))
        << "after a resize to " << wanted.toString() << " the editor is " << editor->getBounds().toString();

    // Back to its first size: the plug-in keeps the width for the next editor this process opens.
    editor->setBounds(before);
    ASSERT_TRUE(pumpUntil([&] { return editor->getBounds() == before; }, 60000));

    // Closed while audio runs (the editor first: its own window lives inside the host's), then the plug-in is
    // released and destroyed.
    window.reset();
    vq::test::pumpMessages(100);
    audio.stop();
    instance->releaseResources();
    instance.reset();
    vq::test::pumpMessages(50);
}

// Hosts restore sessions on workers although VST3 asks for its UI thread. JUCE's own hosting takes its
// message-manager lock for the whole call, which parks its UI thread, and with the editor open that thread also
// runs the plug-in's messages: a plug-in that waits for its message thread there never gets it. The restore (the
// host's state read, edited and written back, as a session with another quality) must return while audio runs,
// within a generous deadline (a deadlock parks the UI thread inside a message, which the message loop's
// watchdog ends), and the state must land, with its engine and latency, once the UI thread runs again.
TEST_P(HostedEditor, AStateRestoredOnAWorkerWithTheEditorOpenLandsWithoutADeadlock)
{
    constexpr int blockSize = 512;
    juce::String error;
    auto instance = vq::test::loadPlugin(GetParam(), 44100.0, blockSize, &error);
    ASSERT_NE(instance, nullptr) << error;
    instance->prepareToPlay(44100.0, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> created(instance->createEditorIfNeeded());
    ASSERT_NE(created, nullptr);
    auto window = std::make_unique<HostWindow>(std::move(created));
    ASSERT_TRUE(pumpUntil([&] { return colourCount(screenshot(window->getScreenBounds())) > 20; }, 60000))
        << "the editor painted nothing";
    AudioThread audio(*instance, blockSize);
    audio.start();
    const int before = instance->getLatencySamples();

    for (const int quality : {0, 2})
    {
        SCOPED_TRACE("quality " + std::to_string(quality));
        auto restored = std::async(std::launch::async, [&] {
            return vq::test::editPluginState(*instance, GetParam(), [quality](juce::ValueTree& tree) {
                tree.getChildWithName("Data").setProperty("filter_type", quality, nullptr);
            });
        });
        ASSERT_TRUE(
            pumpUntil([&] { return restored.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000))
            << "the restore never returned";
        EXPECT_TRUE(restored.get());

        // Once the UI thread runs again: the state is the restored one, and the host hears the new latency.
        juce::MemoryBlock saved;
        EXPECT_TRUE(pumpUntil(
            [&] {
                vq::test::pluginStateBlob(*instance, GetParam(), saved);
                const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
                return tree.getChildWithName("Data")["filter_type"].toString() == juce::String(quality);
            },
            30000));
        const int expected = quality == 0 ? 93 : 2112; // the engine's latency at 44.1 kHz and an engine block
        EXPECT_TRUE(pumpUntil([&] { return instance->getLatencySamples() == expected; }, 30000))
            << "latency " << instance->getLatencySamples() << " instead of " << expected << " (was " << before << ")";
    }

    window.reset();
    vq::test::pumpMessages(100);
    audio.stop();
    instance->releaseResources();
    instance.reset();
    vq::test::pumpMessages(50);
}

// VST3 only: JUCE's own LV2 hosting embeds the plug-in's window intermittently (on a busy machine the window
// often stays unpainted for a minute, whatever the plug-in), so it cannot judge the LV2 editor; jalv runs the LV2.
INSTANTIATE_TEST_SUITE_P(Formats, HostedEditor, ::testing::Values(Format::vst3),
                         [](const auto& test) { return std::string(vq::test::toString(test.param)); });
