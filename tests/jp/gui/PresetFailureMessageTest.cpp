// A preset that cannot be saved, and a factory restore that stops, say why in a message box: "Save as...", "Set as
// default" and "Restore factory presets" through the handlers their menu and chooser answer to, with the reason
// the file layer gave and what it left; a save that works shows nothing.
#include "jp/gui/MainMenuBar.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/MessageLoop.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

using vq::jp::MainMenuBar;
using vq::jp::orvane3::OrvaneAudioProcessor;

namespace {

/** Makes itself the default look and feel and records the message boxes made with it, closing them at the end. */
struct MessageBoxes : juce::LookAndFeel_V4
{
    struct Shown
    {
        juce::String title, message;
        juce::MessageBoxIconType icon;
    };

    MessageBoxes() { juce::LookAndFeel::setDefaultLookAndFeel(this); }

    ~MessageBoxes() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        vq::test::pumpUntil([] { return openBoxes() == 0; });
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType icon, int buttons,
                                         juce::Component* associated) override
    {
        shown.push_back({title, message, icon});
        return LookAndFeel_V4::createAlertWindow(title, message, button1, button2, button3, icon, buttons, associated);
    }

    static int openBoxes()
    {
        int open = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            open += dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)) != nullptr ? 1 : 0;
        return open;
    }

    std::vector<Shown> shown;
};

class PresetFailureMessage : public ::testing::Test
{
protected:
    PresetFailureMessage()
    {
        root.createDirectory();
        processor.setPresetFolder(root.getFullPathName());
    }

    /** The boxes shown, once one has shown. */
    const std::vector<MessageBoxes::Shown>& shownAfterPumping()
    {
        vq::test::pumpUntil([this] { return !boxes.shown.empty(); });
        return boxes.shown;
    }

    MessageBoxes boxes;
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    juce::File root{home.path().getChildFile("Presets")};
    MainMenuBar bar{processor, nullptr};
};

} // namespace

TEST_F(PresetFailureMessage, SaveAsIntoAFolderThatIsAFileSaysWhy)
{
    ASSERT_TRUE(home.path().getChildFile("a file").replaceWithText("x"));
    bar.handleSaveAsResult(home.path().getChildFile("a file/Bright"));
    const auto& shown = shownAfterPumping();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, MainMenuBar::saveFailedTitle);
    EXPECT_EQ(shown[0].message, "Could not open the folder " + home.path().getChildFile("a file").getFullPathName() +
                                    ": Not a directory.\n\n" + MainMenuBar::saveFailedOutcome);
    EXPECT_EQ(shown[0].icon, juce::MessageBoxIconType::WarningIcon);
}

TEST_F(PresetFailureMessage, SetAsDefaultOverAFolderSaysWhyAndLeavesItAlone)
{
    const auto taken = root.getChildFile("Default Setting.vqp");
    ASSERT_TRUE(taken.getChildFile("inside").create());
    bar.handlePresetMenuResult(MainMenuBar::setAsDefaultId);
    const auto& shown = shownAfterPumping();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, MainMenuBar::saveFailedTitle);
    EXPECT_TRUE(shown[0].message.startsWith("Could not check what is at " + taken.getFullPathName() +
                                            ": is a folder, not a regular file."))
        << shown[0].message;
    EXPECT_TRUE(taken.getChildFile("inside").existsAsFile());
}

TEST_F(PresetFailureMessage, AFactoryRestoreThatStopsSaysWhere)
{
    const auto factory = home.path().getChildFile("Factory");
    ASSERT_TRUE(factory.createDirectory());
    ASSERT_EQ(::mkfifo(factory.getChildFile("Pipe.vqp").getFullPathName().toRawUTF8(), 0644), 0);
    processor.setFactoryPresetFolder(factory);
    bar.handlePresetMenuResult(MainMenuBar::restoreFactoryPresetsId);
    const auto& shown = shownAfterPumping();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, MainMenuBar::restoreFailedTitle);
    EXPECT_EQ(shown[0].message, "Could not open " + factory.getChildFile("Pipe.vqp").getFullPathName() +
                                    ": not a regular file.\n\n" + MainMenuBar::restoreFailedOutcome);
}

TEST_F(PresetFailureMessage, ASaveThatWorksShowsNothing)
{
    bar.handleSaveAsResult(root.getChildFile("Bright"));
    bar.handlePresetMenuResult(MainMenuBar::setAsDefaultId);
    // A box is made at once on the message thread (JUCE's own alert window on Linux).
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(root.getChildFile("Bright.vqp").existsAsFile());
    EXPECT_TRUE(root.getChildFile("Default Setting.vqp").existsAsFile());
}
