// The plug-in's editor as the snapshot tool paints it (processor and editor, no audio device), probed at
// known pixels: the background, the logo, the soft-bypass icon and the menu bar, at the base width and
// scaled; and the tool itself writing its PNG.
#include "snapshot/EditorSnapshot.h"
#include "support/gui/Pixels.h"
#include "support/gui/TestContent.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "orvane3/editor/OrvaneEditor.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::anyPixelDiffers;

namespace {

const juce::Colour background(0xff02243b);
const juce::Colour backgroundDark(0xff021929);

} // namespace

TEST(EditorSnapshot, TheProductEditorAtItsBaseWidth)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    const auto image = orvane3::snapshot::renderEditor(processor, 800);
    ASSERT_EQ(image.getWidth(), 800);
    ASSERT_EQ(image.getHeight(), 442);

    EXPECT_EQ(image.getPixelAt(5, 5), background);
    EXPECT_EQ(image.getPixelAt(110, 300), background) << "between the input fader and the band panel";
    // The logo fills 211 × 32 at (16, 16), nothing of it outside.
    EXPECT_TRUE(anyPixelDiffers(image, {16, 16, 211, 32}, background));
    EXPECT_FALSE(anyPixelDiffers(image, {0, 0, 16, 60}, background));
    EXPECT_FALSE(anyPixelDiffers(image, {0, 0, 290, 16}, background));
    EXPECT_FALSE(anyPixelDiffers(image, {16, 48, 274, 12}, background));
    EXPECT_FALSE(anyPixelDiffers(image, {227, 16, 63, 32}, background));
    // The bypass icon in its 22 × 22 button at (290, 23).
    EXPECT_TRUE(anyPixelDiffers(image, {290, 23, 22, 22}, background));
    EXPECT_TRUE(anyPixelDiffers(image, {298, 23, 6, 6}, background)) << "the stroke at the top of the symbol";
    // The menu bar darkens its row from x 320 to the right edge (its buttons sit at its right end).
    const auto bar = image.getPixelAt(350, 34);
    EXPECT_LT(bar.getBrightness(), background.getBrightness());
    EXPECT_EQ(image.getPixelAt(600, 60), background);
}

TEST(EditorSnapshot, TheBandPanelAtBothHeights)
{
    for (const bool stretched : {false, true})
    {
        SCOPED_TRACE(stretched ? "800 x 667" : "800 x 442");
        vq::test::ScopedHome home;
        OrvaneAudioProcessor processor;
        processor.dataProperties.controlsStretched.set(stretched);
        const std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        auto* content = vq::test::findChildOfType<vq::jp::orvane3::OrvaneEditor>(*editor);
        ASSERT_NE(content, nullptr);
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        ASSERT_EQ(image.getWidth(), 800);
        ASSERT_EQ(image.getHeight(), stretched ? 667 : 442);

        EXPECT_EQ(image.getPixelAt(5, 5), background);
        EXPECT_EQ(image.getPixelAt(130, 80), backgroundDark) << "the band panel";
        // The crossover labels between the columns, with their default frequencies drawn in light grey.
        const char* texts[] = {"160 Hz", "800 Hz", "4000 Hz", "11000 Hz"};
        for (int i = 0; i < 4; ++i)
        {
            auto* label = content->crossoverLabels[i];
            EXPECT_EQ(label->getText(), texts[i]);
            EXPECT_TRUE(label->isVisible());
            bool lightText = false;
            const auto area = label->getBounds();
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    lightText = lightText || image.getPixelAt(x, y).getBrightness() > 0.7f;
            EXPECT_TRUE(lightText) << texts[i];
        }
        // The band names on the crossover row, over the middle of each column.
        EXPECT_TRUE(anyPixelDiffers(image, {120 + 40, 73, 32, 17}, backgroundDark)) << "LF";
        processor.editorBeingDeleted(editor.get());
    }
}

TEST(EditorSnapshot, TheEditorScaledToAWiderWindow)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    const auto image = orvane3::snapshot::renderEditor(processor, 1200);
    ASSERT_EQ(image.getWidth(), 1200);
    ASSERT_EQ(image.getHeight(), 663);
    EXPECT_EQ(image.getPixelAt(7, 7), background);
    EXPECT_TRUE(anyPixelDiffers(image, {24, 24, 316, 48}, background));
    EXPECT_FALSE(anyPixelDiffers(image, {345, 24, 85, 48}, background));
    EXPECT_TRUE(anyPixelDiffers(image, {435, 35, 33, 33}, background)) << "the bypass icon, scaled";
}

TEST(EditorSnapshot, TheToolWritesThePng)
{
    const auto folder = juce::File::createTempFile("snapshot");
    ASSERT_TRUE(folder.createDirectory());
    const auto output = folder.getChildFile("editor.png");

    juce::ChildProcess tool;
    ASSERT_TRUE(tool.start(juce::StringArray{ORVANE3_SNAPSHOT_TOOL, "--width", "1000", output.getFullPathName()}));
    const auto log = tool.readAllProcessOutput();
    ASSERT_TRUE(tool.waitForProcessToFinish(60000));
    EXPECT_EQ(tool.getExitCode(), 0u) << log;

    const auto image = juce::ImageFileFormat::loadFrom(output);
    ASSERT_TRUE(image.isValid()) << log;
    EXPECT_EQ(image.getWidth(), 1000);
    EXPECT_EQ(image.getHeight(), 552);
    EXPECT_EQ(image.getPixelAt(5, 5), background);

    juce::ChildProcess refused;
    ASSERT_TRUE(refused.start(juce::StringArray{ORVANE3_SNAPSHOT_TOOL, "--width", "wide", output.getFullPathName()}));
    refused.readAllProcessOutput();
    ASSERT_TRUE(refused.waitForProcessToFinish(60000));
    EXPECT_EQ(refused.getExitCode(), 2u);
    folder.deleteRecursively();
}
