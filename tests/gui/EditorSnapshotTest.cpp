// The plug-in's editor as the snapshot tool paints it (processor and editor, no audio device), probed at
// known pixels: the background, the logo, the soft-bypass icon and the menu bar, at the base width and
// scaled; and the tool itself writing its PNG.
#include "snapshot/EditorSnapshot.h"
#include "Pixels.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "plugin/ScopedHome.h"

#include <gtest/gtest.h>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::anyPixelDiffers;

namespace {

const juce::Colour background(0xff02243b);

} // namespace

TEST(EditorSnapshot, TheProductEditorAtItsBaseWidth)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    const auto image = orvane3::snapshot::renderEditor(processor, 800);
    ASSERT_EQ(image.getWidth(), 800);
    ASSERT_EQ(image.getHeight(), 442);

    EXPECT_EQ(image.getPixelAt(5, 5), background);
    EXPECT_EQ(image.getPixelAt(400, 300), background);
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
