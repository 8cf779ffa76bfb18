// The editor window: the content laid out at its base size and scaled by a transform, the fixed aspect ratio
// and size limits, the width remembered as "UIWidth" for every instance, and the invisible corner resizer.
#include "jp/gui/PluginEditor.h"
#include "support/gui/Pixels.h"
#include "support/gui/TestContent.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <memory>

using vq::jp::IPlugin;
using vq::jp::PluginEditor;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::TestContent;

namespace {

juce::String storedWidth(IPlugin& plugin)
{
    auto& file = plugin.getPropertiesFile(IPlugin::settingsSection, false);
    file.reload();
    return file.getValue("UIWidth", "<none>");
}

// The value goes in as a juce::var, so a test can store text that is not a number as well as an
// integer.
void storeWidth(IPlugin& plugin, const juce::var& width)
{
    plugin.setValue("UIWidth", width, IPlugin::settingsSection, false);
}

/** An editor with a test content of the given base size. */
std::unique_ptr<PluginEditor> openEditor(IPlugin& plugin, int width = 800, int height = 442)
{
    // The editor is built first and given its content afterwards. Its opening size, limits and
    // scale therefore come from the content's base size, here 800 by 442 unless a test passes
    // another.
    auto editor = std::make_unique<PluginEditor>(plugin);
    editor->setContent(std::make_unique<TestContent>(plugin, width, height));
    return editor;
}

// The result is dereferenced without a check, so this is only valid on an editor that has been
// given a TestContent.
TestContent& contentOf(PluginEditor& editor)
{
    return *vq::test::findChildOfType<TestContent>(editor);
}

} // namespace

// The limits come from the base width of 800. The minimum is 800 * 2 / 3 = 533.33, truncated to
// 533, and the maximum is 1600. Heights follow the ratio: 442 * 2 / 3 = 294.67 gives 294. The
// maximum height is 1600, not 884.
TEST(PluginEditor, OpensAtTheBaseSizeWithLimitsFromTwoThirdsToTwiceTheBaseWidth)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    const auto editor = openEditor(processor);

    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 800, 442));
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 533);
    EXPECT_EQ(constrainer->getMinimumHeight(), 294);
    EXPECT_EQ(constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1600);
    // The expected ratio is the float quotient widened to double, so EXPECT_DOUBLE_EQ compares
    // against exactly the value a float division gives.
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), static_cast<double>(800.0f / 442.0f));
    EXPECT_TRUE(editor->isResizable());

    auto& content = contentOf(*editor);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 800, 442));
    EXPECT_TRUE(content.getTransform().isIdentity());
}

TEST(PluginEditor, AStoredWidthOpensTheWindowScaledWithTheContentAtItsBaseSize)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    // A stored 1200 gives a scale of 1200 / 800 = 1.5 and a height of 442 * 1.5 = 663. The content
    // keeps its 800 by 442 bounds and only its transform grows.
    storeWidth(processor, 1200);
    const auto editor = openEditor(processor);

    EXPECT_EQ(editor->getWidth(), 1200);
    EXPECT_EQ(editor->getHeight(), 663);
    auto& content = contentOf(*editor);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 800, 442));
    const auto transform = content.getTransform();
    // The scale is the same on both axes, and there is no shear or translation, so the content's
    // origin stays at the window's top-left corner.
    EXPECT_FLOAT_EQ(transform.mat00, 1.5f);
    EXPECT_FLOAT_EQ(transform.mat11, 1.5f);
    EXPECT_FLOAT_EQ(transform.mat01, 0.0f);
    EXPECT_FLOAT_EQ(transform.mat02, 0.0f);
    EXPECT_FLOAT_EQ(transform.mat12, 0.0f);
    // The content fills the window exactly.
    EXPECT_EQ(editor->getLocalArea(&content, content.getLocalBounds()), editor->getLocalBounds());
}

// Text, NaN, a negative number and zero are all rejected, and the editor falls back to the base
// width of 800.
TEST(PluginEditor, AStoredWidthThatIsNoPositiveNumberKeepsTheBaseWidth)
{
    for (const juce::String text : {"wide", "nan", "-300", "0"})
    {
        SCOPED_TRACE(text);
        // Each case gets its own home folder and processor, so one stored value cannot leak into
        // the next case.
        vq::test::ScopedHome home;
        OrvaneAudioProcessor processor;
        storeWidth(processor, text);
        const auto editor = openEditor(processor);
        EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 800, 442));
    }
}

TEST(PluginEditor, ClosingStoresTheWidthForTheNextEditorOfAnyInstance)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor first;
    {
        const auto editor = openEditor(first);
        editor->setSize(960, 530);
        // Resizing does not write the width; it is written only when the editor is destroyed at
        // the end of this scope.
        EXPECT_EQ(storedWidth(first), "<none>");
    }
    EXPECT_EQ(storedWidth(first), "960");

    OrvaneAudioProcessor second;
    const auto editor = openEditor(second);
    // The second instance reads the width the first one saved. Its height is 960 * 442 / 800 =
    // 530.4, which becomes 530.
    EXPECT_EQ(editor->getWidth(), 960);
    EXPECT_EQ(editor->getHeight(), 530);
}

TEST(PluginEditor, AHostResizeKeepsTheAspectRatioWithinTheLimits)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    const auto editor = openEditor(processor);

    // A 3000 by 3000 request is clamped to the maximum width of 1600, and the ratio gives 1600 *
    // 442 / 800 = 884. A 100 by 100 request gives the minimum width of 533 and 533 * 442 / 800 =
    // 294.5. Rounding is allowed ±1.
    editor->setBoundsConstrained({0, 0, 3000, 3000});
    EXPECT_EQ(editor->getWidth(), 1600);
    EXPECT_NEAR(editor->getHeight(), 884, 1);
    editor->setBoundsConstrained({0, 0, 100, 100});
    EXPECT_EQ(editor->getWidth(), 533);
    EXPECT_NEAR(editor->getHeight(), 294, 1);
    // However large or small the window, the content's own bounds stay at the base size.
    EXPECT_EQ(contentOf(*editor).getBounds(), juce::Rectangle<int>(0, 0, 800, 442));

    // A window resized off the ratio gets the largest editor that fits inside it, whichever side changed.
    const struct
    {
        juce::Rectangle<int> asked;
        int width, height;
    } sizes[] = {{{0, 0, 1200, 900}, 1200, 663},
                 {{0, 0, 1600, 600}, 1086, 600},
                 {{0, 0, 900, 400}, 724, 400},
                 {{0, 0, 700, 1000}, 700, 387}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.asked.toString());
        // Each case starts from the same on-ratio size, so only the asked rectangle decides the
        // result. For 1600 by 600, the height is the limit: 600 * 800 / 442 = 1085.97, giving
        // 1086. For 700 by 1000, the width is the limit: 700 * 442 / 800 = 386.75, giving 387.
        editor->setBoundsConstrained({0, 0, 1000, 552});
        editor->setBoundsConstrained(size.asked);
        EXPECT_NEAR(editor->getWidth(), size.width, 1);
        EXPECT_NEAR(editor->getHeight(), size.height, 1);
    }
}

TEST(PluginEditor, ATallerContentKeepsTheWindowWidthAndTheLimits)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    storeWidth(processor, 1000);
    const auto editor = openEditor(processor);
    ASSERT_EQ(editor->getWidth(), 1000);
    ASSERT_EQ(editor->getHeight(), 552);

    auto& content = contentOf(*editor);
    // When the content's base height changes, the window keeps its width of 1000. The new height
    // is 1000 * 667 / 800 = 833.75, which becomes 833.
    content.setSize(800, 667);

    EXPECT_EQ(editor->getWidth(), 1000);
    EXPECT_EQ(editor->getHeight(), 833);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 800, 667));
    EXPECT_FLOAT_EQ(content.getTransform().mat00, 1.25f);
    // The vertical scale is 833 / 667, not 1.25, because the window height is a whole number. The
    // content is stretched by that slightly different factor so that it still fills the window
    // exactly.
    EXPECT_FLOAT_EQ(content.getTransform().mat11, 833.0f / 667.0f);
    auto* constrainer = editor->getConstrainer();
    // The limits stay tied to the width, so the minimum height remains 294 even though the content
    // is now taller. Only the aspect ratio follows the new base height.
    EXPECT_EQ(constrainer->getMinimumWidth(), 533);
    EXPECT_EQ(constrainer->getMinimumHeight(), 294);
    EXPECT_EQ(constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1600);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), static_cast<double>(800.0f / 667.0f));

    // Going back to 442 restores 1000 * 442 / 800 = 552.5, which becomes 552.
    content.setSize(800, 442);
    EXPECT_EQ(editor->getWidth(), 1000);
    EXPECT_EQ(editor->getHeight(), 552);
}

TEST(PluginEditor, AReopenedEditorKeepsItsWidthInBothLayouts)
{
    // The product's editor opened, shown in a window that asks the editor's constrainer for the size it opened
    // at (as the Standalone's window and hosts' windows do), closed, and opened again: always as wide.
    for (const bool stretched : {false, true})
        for (const int width : {1000, 999, 961, 1200, 1333, 601})
        {
            const auto baseHeight = stretched ? 667.0 : 442.0;
            SCOPED_TRACE(juce::String(width) + (stretched ? " expanded" : " collapsed"));
            vq::test::ScopedHome home;
            OrvaneAudioProcessor processor;
            // The stretched layout gives the content a base height of 667 instead of 442. That is
            // why baseHeight switches with this flag.
            processor.dataProperties.controlsStretched.set(stretched);
            storeWidth(processor, width);
            for (int opening = 0; opening < 4; ++opening)
            {
                // The unique_ptr destroys the editor at the end of each pass, which stores its
                // width before the next opening reads it back.
                std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
                editor->setBoundsConstrained(editor->getBounds());
                EXPECT_EQ(editor->getWidth(), width) << "opening " << opening;
                EXPECT_NEAR(editor->getHeight(), width * baseHeight / 800.0, 1.0) << "opening " << opening;
            }
            // After four close-and-open cycles, the stored width is still exactly the one first
            // written.
            EXPECT_EQ(storedWidth(processor), juce::String(width));
        }
}

TEST(PluginEditor, AHostGetsTheContentsParameterIndexButNeverBelowMinusOne)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    const auto editor = openEditor(processor);
    auto& content = contentOf(*editor);

    const struct
    {
        int contentAnswer;
        int expected;
    } cases[] = {{-1, -1}, {-5, -1}, {-2, -1}, {0, 0}, {7, 7}};
    for (const auto& c : cases)
    {
        // The content's answer is set directly, so the test can check how the editor passes it on.
        // Any value below -1 is reported as -1, while -1, 0 and 7 pass through unchanged.
        content.parameterIndexAnswer = c.contentAnswer;
        EXPECT_EQ(editor->getControlParameterIndex(content.slider), c.expected) << c.contentAnswer;
    }

    // An editor that was never given content has nothing to ask and reports -1.
    PluginEditor empty(processor);
    EXPECT_EQ(empty.getControlParameterIndex(empty), -1);
}

TEST(PluginEditor, TheCornerResizerIsThereButDrawsNothing)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    const auto editor = openEditor(processor);

    auto* resizer = vq::test::findChildOfType<juce::ResizableCornerComponent>(*editor);
    ASSERT_NE(resizer, nullptr);
    EXPECT_TRUE(resizer->isVisible());
    // The resizer is an 18-pixel square in the bottom-right corner: 800 - 18 = 782 and 442 - 18 =
    // 424.
    EXPECT_EQ(resizer->getBounds(), juce::Rectangle<int>(782, 424, 18, 18));

    const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
    // The snapshot's pixels inside the resizer's bounds all match the given colour, so the resizer
    // paints nothing over the background.
    EXPECT_FALSE(vq::test::anyPixelDiffers(snapshot, resizer->getBounds(), juce::Colour(0xff02243b)));
}
