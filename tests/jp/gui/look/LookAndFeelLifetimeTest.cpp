// Opening editors must not pile up looks and feels: the open editors share one, it is the process's default
// while they are open, and the last one to close releases it together with the embedded typeface (which
// JUCE's typeface and glyph caches must not keep alive either). The test holds no reference to the look and
// feel itself (a weak reference would trip JUCE's own check in a debug build when it is deleted); the
// typeface it holds shows whether anything else still does.
#include "jp/gui/look/LookAndFeel_Global.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <memory>

using vq::jp::LookAndFeel_Global;
using vq::jp::orvane3::OrvaneAudioProcessor;

namespace {

/** An editor as a host opens and closes it. */
struct HostedEditor
{
    explicit HostedEditor(juce::AudioProcessor& processor) : owner(processor), editor(processor.createEditorIfNeeded())
    {
        // Painting fills JUCE's typeface and glyph caches with the embedded face.
        editor->createComponentSnapshot(editor->getLocalBounds());
    }

    ~HostedEditor()
    {
        owner.editorBeingDeleted(editor.get());
        editor.reset();
    }

    juce::AudioProcessor& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** A window on the desktop that counts the look-and-feel changes it is told of. */
struct DesktopWindow : juce::Component
{
    DesktopWindow()
    {
        setSize(50, 50);
        addToDesktop(0);
    }
    ~DesktopWindow() override { removeFromDesktop(); }
    void lookAndFeelChanged() override { ++changes; }

    int changes = 0;
};

bool isFrameworkDefault()
{
    return dynamic_cast<LookAndFeel_Global*>(&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

} // namespace

TEST(LookAndFeelLifetime, OpenEditorsShareOneLookAndFeelAndTheLastToCloseReleasesIt)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor first, second;
    const DesktopWindow window;
    int changesWhileOpen = 0;
    juce::Typeface::Ptr typeface;
    {
        auto one = std::make_unique<HostedEditor>(first);
        const HostedEditor two(second);
        auto* shared = &one->editor->getLookAndFeel();
        EXPECT_EQ(&two.editor->getLookAndFeel(), shared);
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
        typeface = juce::Font(15.0f).getTypefacePtr();
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), "DejaVu Sans");

        EXPECT_GE(window.changes, 1) << "windows hear of the new default";
        changesWhileOpen = window.changes;
        one.reset();
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), shared) << "still used by the other editor";
        EXPECT_EQ(juce::Font(15.0f).getTypefacePtr(), typeface);
    }
    // The look and feel holds the typeface (as its default and through the shared set): a look and feel
    // left alive would keep it referenced.
    EXPECT_FALSE(isFrameworkDefault());
    EXPECT_EQ(window.changes, changesWhileOpen + 1) << "windows hear that the framework's look and feel is gone";
    EXPECT_EQ(typeface->getReferenceCount(), 1) << "only this test holds the embedded typeface";
    EXPECT_NE(juce::Font(15.0f).getTypefacePtr(), typeface) << "fonts no longer resolve to it";
}

TEST(LookAndFeelLifetime, TenEditorsOpenedAndClosedLeaveNoLookAndFeelOrTypefaceBehind)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        juce::Typeface::Ptr typeface;
        {
            const HostedEditor hosted(processor);
            EXPECT_EQ(&hosted.editor->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
            EXPECT_TRUE(isFrameworkDefault());
            typeface = juce::Font(15.0f).getTypefacePtr();
        }
        EXPECT_FALSE(isFrameworkDefault());
        EXPECT_EQ(typeface->getReferenceCount(), 1);
    }
}
