// The info menu: its entries and their ids as the popup shows them, what choosing each does (the version line
// and a dismissed menu nothing, "Check for Updates…" the content's check, "Website" and "Manual" the launcher
// with an argument list; an empty address or a manual that is not there greyed out and nothing), a real click
// that opens the menu, and the button's glyph.
#include "jp/gui/InfoMenu.h"
#include "support/gui/MenuText.h"
#include "support/gui/Pixels.h"
#include "support/gui/TestContent.h"
#include "support/gui/WindowMouse.h"
#include "jp/gui/Launcher.h"
#include "jp/gui/MainMenuBar.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

using vq::jp::InfoMenu;
using vq::jp::Launcher;
using vq::jp::orvane3::OrvaneAudioProcessor;

namespace {

/** The launcher records instead of starting programs. */
struct RecordedLaunches
{
    RecordedLaunches()
    {
        Launcher::setRunner([this](const juce::StringArray& arguments) {
            lists.add(arguments);
            return true;
        });
    }
    ~RecordedLaunches() { Launcher::resetRunner(); }

    juce::Array<juce::StringArray> lists;
};

class InfoMenuOfTheBar : public ::testing::Test
{
protected:
    InfoMenuOfTheBar()
    {
        processor.setValue("lastupdatecheck", juce::Time::getCurrentTime().formatted("%Y-%m-%d %H:%M:%S"), "settings",
                           false);
        processor.manifestUrl = juce::URL("https://vorquell.example/update/manifest.json");
        processor.setFetcher([this](const juce::URL&) {
            ++fetches;
            return vq::jp::ManifestFetcher::Answer{};
        });
        content = std::make_unique<vq::test::TestContent>(processor);
    }

    InfoMenu& menu() { return content->menuBar.getInfoMenu(); }
    int idOf(const juce::String& text)
    {
        menu().buildPopupMenu();
        for (const auto& item : menu().getItems())
            if (item.text == text)
                return item.id;
        return 0;
    }

    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    std::atomic<int> fetches{0};
    std::unique_ptr<vq::test::TestContent> content;
};

} // namespace

TEST_F(InfoMenuOfTheBar, TheDefaultBuildGreysOutTheEntriesWithNothingToOpen)
{
    // No website address configured (unless this build was given one), and no manual beside this test program.
    const bool hasWebsite = juce::String(ORVANE3_WEBSITE_URL_FOR_TESTS).isNotEmpty();
    EXPECT_EQ(vq::test::menuText(menu().buildPopupMenu()),
              juce::String::fromUTF8("v3.10.3 #1 (off)\n---\nCheck for Updates\xe2\x80\xa6 #2\n---\n") +
                  (hasWebsite ? "Website #3\n" : "Website #3 (off)\n") + "---\nManual #4 (off)\n");
    const auto& items = menu().getItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[2].link.toString(true), juce::String(ORVANE3_WEBSITE_URL_FOR_TESTS));
    // The manual is looked for where a program's prefix keeps it: share/ beside the folder of the binary.
    const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    EXPECT_EQ(items[3].link.getLocalFile(),
              program.getParentDirectory().getSiblingFile("share/doc/orvane3/orvane3-manual.pdf"));

    RecordedLaunches launches;
    InfoMenu::menuItemChosen(idOf("Manual"), &menu());
    if (!hasWebsite)
        InfoMenu::menuItemChosen(idOf("Website"), &menu());
    EXPECT_TRUE(launches.lists.isEmpty());
}

TEST_F(InfoMenuOfTheBar, WithAnAddressAndAManualEveryEntryAfterTheVersionIsEnabled)
{
    const auto manual = home.path().getChildFile("doc folder/orvane3-manual.pdf");
    manual.getParentDirectory().createDirectory();
    manual.replaceWithText("%PDF-1.4");
    content->menuBar.setInfoLinks(juce::URL("https://vorquell.example/"), manual);
    EXPECT_EQ(vq::test::menuText(menu().buildPopupMenu()), juce::String::fromUTF8("v3.10.3 #1 (off)\n"
                                                                                  "---\n"
                                                                                  "Check for Updates\xe2\x80\xa6 #2\n"
                                                                                  "---\n"
                                                                                  "Website #3\n"
                                                                                  "---\n"
                                                                                  "Manual #4\n"));
}

TEST_F(InfoMenuOfTheBar, WebsiteAndManualReachTheLauncherWithAnArgumentList)
{
    const auto manual = home.path().getChildFile("doc folder/orvane3-manual.pdf");
    manual.getParentDirectory().createDirectory();
    manual.replaceWithText("%PDF-1.4");
    content->menuBar.setInfoLinks(juce::URL("https://vorquell.example/orvane3?from=plugin&v=3.10.3"), manual);

    RecordedLaunches launches;
    InfoMenu::menuItemChosen(idOf("Website"), &menu());
    InfoMenu::menuItemChosen(idOf("Manual"), &menu());
    ASSERT_EQ(launches.lists.size(), 2);
    EXPECT_EQ(launches.lists[0],
              (juce::StringArray{"xdg-open", "https://vorquell.example/orvane3?from=plugin&v=3.10.3"}));
    EXPECT_EQ(launches.lists[1], (juce::StringArray{"xdg-open", manual.getFullPathName()}));

    // Neither the version line, nor a dismissed menu, nor a button that is gone opens anything.
    InfoMenu::menuItemChosen(idOf("v3.10.3"), &menu());
    InfoMenu::menuItemChosen(0, &menu());
    InfoMenu::menuItemChosen(idOf("Manual"), nullptr);
    EXPECT_EQ(launches.lists.size(), 2);
    EXPECT_EQ(fetches.load(), 0);
}

TEST_F(InfoMenuOfTheBar, AnEmptyAddressOrAManualThatIsNotThereIsGreyedOutAndOpensNothing)
{
    const auto manual = home.path().getChildFile("doc folder/orvane3-manual.pdf");
    manual.getParentDirectory().createDirectory();
    manual.replaceWithText("%PDF-1.4");
    content->menuBar.setInfoLinks(juce::URL(), home.path().getChildFile("not there/orvane3-manual.pdf"));
    const auto text = vq::test::menuText(menu().buildPopupMenu());
    EXPECT_TRUE(text.contains("Website #3 (off)")) << text;
    EXPECT_TRUE(text.contains("Manual #4 (off)")) << text;
    RecordedLaunches launches;
    InfoMenu::menuItemChosen(idOf("Website"), &menu());
    InfoMenu::menuItemChosen(idOf("Manual"), &menu());
    EXPECT_TRUE(launches.lists.isEmpty());
    EXPECT_EQ(menu().getItems().size(), 4) << "the entries stay";

    // A manual removed after the menu was built opens nothing either.
    content->menuBar.setInfoLinks(juce::URL(), manual);
    ASSERT_TRUE(manual.deleteFile());
    InfoMenu::menuItemChosen(idOf("Manual"), &menu());
    EXPECT_TRUE(launches.lists.isEmpty());
}

TEST_F(InfoMenuOfTheBar, CheckForUpdatesRunsTheContentsCheck)
{
    const auto before = fetches.load();
    InfoMenu::menuItemChosen(idOf(juce::String::fromUTF8("Check for Updates\xe2\x80\xa6")), &menu());
    ASSERT_TRUE(vq::test::pumpUntil([&] { return fetches.load() == before + 1; }));
    // The failed fetch ends in a message box; it goes with the test.
    ASSERT_TRUE(
        vq::test::pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    vq::test::pumpMessages(50);
}

TEST_F(InfoMenuOfTheBar, AClickOnTheButtonOpensTheMenuInsideTheContent)
{
    content->addToDesktop(0);
    content->setVisible(true);
    vq::test::WindowMouse mouse(*content);
    const auto centre = content->getLocalArea(&content->menuBar, menu().getBounds()).getCentre().toFloat();
    const auto childrenBefore = content->getNumChildComponents();
    mouse.click(centre);
    // The popup is a window of its own inside the content (a child component), not on the desktop.
    ASSERT_TRUE(vq::test::pumpUntil([&] { return content->getNumChildComponents() == childrenBefore + 1; }));
    EXPECT_TRUE(content->getChildComponent(childrenBefore)->isVisible());
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    vq::test::pumpMessages(50);
    content->removeFromDesktop();
}

TEST(InfoMenuGlyph, AnIIsDrawnAsLinesAnyOtherTextAsText)
{
    InfoMenu withI(nullptr), withText(nullptr);
    withI.setText("i");
    withText.setText("?");
    EXPECT_EQ(InfoMenu(nullptr).getText(), "?");
    for (auto* menu : {&withI, &withText})
        menu->setSize(32, 32);
    const auto i = withI.createComponentSnapshot(withI.getLocalBounds());
    const auto question = withText.createComponentSnapshot(withText.getLocalBounds());
    // Both draw the white ring; the "i" is a dot and a stem on the centre line, with a gap between them.
    for (const auto* image : {&i, &question})
        EXPECT_EQ(vq::test::maxAlpha(*image, {0, 14, 3, 4}), 255);
    // The lines are 1.5 wide on x = 16: they cover pixels 15 and 16.
    EXPECT_GT(vq::test::maxAlpha(i, {15, 9, 2, 1}), 180) << "the dot (23 % to 33 % of the height)";
    EXPECT_LT(vq::test::maxAlpha(i, {15, 12, 2, 1}), 60) << "the gap";
    EXPECT_GT(vq::test::maxAlpha(i, {15, 20, 2, 1}), 180) << "the stem (40 % to 75 %)";
    EXPECT_LT(vq::test::maxAlpha(i, {15, 26, 2, 1}), 60) << "below the stem";
    EXPECT_LT(vq::test::maxAlpha(i, {8, 8, 5, 16}), 60) << "nothing else inside the ring";
    EXPECT_GT(vq::test::maxAlpha(question, {8, 8, 5, 16}) + vq::test::maxAlpha(question, {20, 8, 5, 16}), 60)
        << "a written glyph is wider than the drawn i";
}
