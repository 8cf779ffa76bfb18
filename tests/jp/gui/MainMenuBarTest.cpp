// The menu bar as a view of the plug-in's state: its items in their order, which buttons are enabled for which
// preset and folder, the preset name and its modified mark, undo and redo, the A/B switch and its copy button,
// and how state changes from any thread reach it (folded into one refresh on the message thread).
#include "jp/gui/MainMenuBar.h"
#include "support/gui/TestContent.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using vq::jp::MainMenuBar;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::findChildNamed;

namespace {

// Checks the menu bar as a view of the processor's state. The fixture gives each test its own
// home, a preset root, one model preset saved from the processor's fresh state, and a bar built on
// that processor. Tests load presets through the bar's preset-menu handler, then read names,
// enablement, text and text alpha, pumping the message loop wherever the bar updates later rather
// than at once. A separate test lays the bar out inside a test content and checks the order, sizes
// and spacing of its items. The threading tests count refreshes: state changes off the message
// thread arrive later as one refresh, while a loaded state refreshes at once only on the message
// thread or under its lock.
class MenuBar : public ::testing::Test
{
protected:
    // The model is saved beside the preset root, not inside it, so it is never listed among the
    // presets that the cases copy it into.
    MenuBar()
    {
        root.createDirectory();
        processor.setPresetFolder(root.getFullPathName());
        processor.savePresetFile(model.getFullPathName(), false);
    }

    /** A fresh preset folder holding copies of one preset, for one case of a table. */
    void usePresetFolder(const juce::String& name, const juce::StringArray& relativePaths)
    {
        // Each case gets its own sub-folder, so files from earlier cases in the table never appear
        // in later ones.
        const auto folder = root.getChildFile(name);
        folder.createDirectory();
        for (const auto& path : relativePaths)
        {
            // Relative paths such as "Mastering/Loud.vqp" need their sub-folder created before the
            // copy.
            folder.getChildFile(path).getParentDirectory().createDirectory();
            model.copyFileTo(folder.getChildFile(path));
        }
        processor.setPresetFolder(folder.getFullPathName());
        // Refreshing here makes the arrows and the shown name reflect the new folder without
        // pumping messages.
        bar.refresh();
    }

    void load(const juce::String& relativePath)
    {
        // Menu results count from 1, so for a, b and c, loading c.vqp finds index 2 and sends
        // result 3.
        const auto id =
            bar.getPresetFiles().indexOf(juce::File(processor.getPresetFolder()).getChildFile(relativePath));
        // The ASSERT only ends this helper, so the calling test carries on after a missing file.
        ASSERT_GE(id, 0) << relativePath;
        bar.handlePresetMenuResult(id + 1);
    }

    juce::Button& button(const char* name) { return *dynamic_cast<juce::Button*>(findChildNamed(bar, name)); }
    juce::TextButton& presetButton() { return *dynamic_cast<juce::TextButton*>(findChildNamed(bar, "button preset")); }
    // The unmodified name is drawn at alpha 255 and the modified one at 153.
    juce::uint8 presetNameAlpha() { return presetButton().findColour(juce::TextButton::textColourOffId).getAlpha(); }

    /** The A/B switch: the only child whose name starts with "button a b" but is not the copy button. */
    juce::String abName()
    {
        // The switch's name carries the indicator: "button a b" with none, "button a b;A" or
        // "button a b;B" once set.
        for (auto* child : bar.getChildren())
            if (child->getName().startsWith("button a b") && child->getName() != "button a b copy")
                return child->getName();
        return {};
    }

    // Members are built in declaration order, so home exists before the processor, root and model
    // resolve against it, and the bar is built last on a ready processor.
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    juce::File root{home.path().getChildFile("Presets")};
    juce::File model{home.path().getChildFile("model.vqp")};
    MainMenuBar bar{processor, nullptr};
};

} // namespace

TEST(MainMenuBarItems, UndoRedoABCopyPreviousPresetNextUpdateInfoFromLeftToRight)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    vq::test::TestContent content(processor);
    auto& bar = content.menuBar;
    // The content places the bar at the top right of its 800-wide area.
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(320, 16, 480, 36));

    juce::Array<juce::Component*> children;
    for (auto* child : bar.getChildren())
        children.add(child);
    std::sort(children.begin(), children.end(), [](auto* a, auto* b) { return a->getX() < b->getX(); });
    juce::StringArray names;
    for (auto* child : children)
        names.add(child->getName());
    // The A/B switch's name changes with the indicator, so it is read from the child itself rather
    // than written out.
    EXPECT_EQ(names.joinIntoString("|"), "button undo|button redo|" + children[2]->getName() +
                                             "|button a b copy|button preset prev|button preset|"
                                             "button preset next|button update|info menu");
    EXPECT_TRUE(children[2]->getName().startsWith("button a b"));

    struct Expected
    {
        const char* name;
        int width; // 0: fitted to its text
        bool visible;
        bool takesFocus;
    };
    // The update button is the only item that is hidden and the only one that takes keyboard
    // focus.
    const Expected expected[] = {{"button undo", 16, true, false},    {"button redo", 16, true, false},
                                 {"button a b copy", 0, true, false}, {"button preset prev", 26, true, false},
                                 {"button preset", 128, true, false}, {"button preset next", 26, true, false},
                                 {"button update", 16, false, true},  {"info menu", 16, true, false}};
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        auto* child = findChildNamed(bar, e.name);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->getHeight(), 16);
        if (e.width > 0)
        {
            EXPECT_EQ(child->getWidth(), e.width);
        }
        EXPECT_EQ(child->isVisible(), e.visible);
        EXPECT_EQ(child->getWantsKeyboardFocus(), e.takesFocus);
    }
    // The packed row ends 4 + 4 from the bar's right edge, every item 8 apart and centred in the row.
    EXPECT_EQ(children.getLast()->getRight(), 480 - 8);
    for (int i = 1; i < children.size(); ++i)
        EXPECT_EQ(children[i]->getX(), children[i - 1]->getRight() + 8) << children[i]->getName();

    auto* ab = dynamic_cast<juce::TextButton*>(children[2]);
    auto* copy = dynamic_cast<juce::TextButton*>(findChildNamed(bar, "button a b copy"));
    EXPECT_EQ(ab->getButtonText(), "A | B");
    EXPECT_EQ(copy->getButtonText(), "Copy");
    EXPECT_EQ(copy->getTooltip(), "COPY");
    EXPECT_TRUE(ab->isConnectedOnRight());
    EXPECT_TRUE(copy->isConnectedOnLeft());
    EXPECT_EQ(dynamic_cast<juce::Button*>(findChildNamed(bar, "button update"))->getButtonText(), "Update available");
    EXPECT_EQ(bar.getInfoMenu().getText(), "i");

    // A product's item goes first.
    juce::Component item;
    item.setSize(60, 16);
    // Inserted at index 0, the item ends up left of undo, with the same 8 gap.
    bar.insertItem(0, &item, true, true);
    EXPECT_EQ(item.getRight() + 8, findChildNamed(bar, "button undo")->getX());
}

TEST_F(MenuBar, ArrowsAreEnabledUnlessTheCurrentPresetIsTheFirstOrLastFile)
{
    struct Case
    {
        const char* what;
        juce::StringArray files;
        const char* load; // nullptr: none loaded ("Default Setting")
        const char* shownName;
        bool previous;
        bool next;
    };
    // An empty folder shows "Default Setting" with both arrows enabled; sub-folder presets sort
    // before "z.vqp" and show only their file name.
    const Case cases[] = {
        {"an empty folder", {}, nullptr, "Default Setting", true, true},
        {"the first of three", {"a.vqp", "b.vqp", "c.vqp"}, "a.vqp", "a", false, true},
        {"the middle one", {"a.vqp", "b.vqp", "c.vqp"}, "b.vqp", "b", true, true},
        {"the last of three", {"a.vqp", "b.vqp", "c.vqp"}, "c.vqp", "c", true, false},
        {"a single preset", {"only.vqp"}, "only.vqp", "only", false, false},
        {"a preset in a sub-folder", {"Mastering/Loud.vqp", "z.vqp"}, "Mastering/Loud.vqp", "Loud", false, true},
        {"the second in a sub-folder",
         {"Mastering/Loud.vqp", "Mastering/Soft.vqp", "z.vqp"},
         "Mastering/Soft.vqp",
         "Soft",
         true,
         true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The folders are named case1, case2 and so on, one per row.
        usePresetFolder("case" + juce::String(++n), c.files);
        if (c.load != nullptr)
            load(c.load);
        EXPECT_EQ(presetButton().getButtonText(), c.shownName);
        EXPECT_EQ(button("button preset prev").isEnabled(), c.previous);
        EXPECT_EQ(button("button preset next").isEnabled(), c.next);
    }
}

TEST_F(MenuBar, ArrowsOfAnEmptyFolderChangeNothing)
{
    usePresetFolder("empty", {});
    // Snapshot of the state, so the arrows can be shown to leave every property as it was.
    const auto before = processor.getLiveState().createCopy();
    button("button preset prev").onClick();
    button("button preset next").onClick();
    EXPECT_EQ(processor.presetCurrent.get(), "Default Setting");
    EXPECT_TRUE(processor.getLiveState().isEquivalentTo(before));
}

TEST_F(MenuBar, TheNameIsDrawnAtSixTenthsAlphaWhileTheStateIsModified)
{
    usePresetFolder("alpha", {"Warm.vqp"});
    load("Warm.vqp");
    EXPECT_EQ(presetNameAlpha(), 255);

    auto* parameter = processor.getParameters()[0];
    parameter->setValueNotifyingHost(0.25f);
    // 0.6 × 255 = 153; the modified mark arrives through an asynchronous update, hence the
    // pumping.
    ASSERT_TRUE(vq::test::pumpUntil([&] { return presetNameAlpha() == 153; })) << int(presetNameAlpha());

    // Saving under the loaded preset's name clears the mark with no pumping.
    bar.handleSaveAsResult(juce::File(processor.getPresetFolder()).getChildFile("Warm"));
    EXPECT_EQ(presetNameAlpha(), 255) << "saved";

    parameter->setValueNotifyingHost(0.5f);
    ASSERT_TRUE(vq::test::pumpUntil([&] { return presetNameAlpha() == 153; }));
    // Reloading the same file discards the change and restores full alpha.
    load("Warm.vqp");
    EXPECT_EQ(presetNameAlpha(), 255) << "reloaded";
}

TEST_F(MenuBar, UndoRedoAndTheABButtonsFollowTheHistoryAndTheIndicator)
{
    // Copying A to B, then clearing the history, starts the test with no undo steps and no
    // indicator.
    processor.copyABState();
    processor.undoManager.clearUndoHistory();
    // Lets the refresh queued by those calls land before the buttons are read.
    vq::test::pumpPending();
    EXPECT_FALSE(button("button undo").isEnabled());
    EXPECT_FALSE(button("button redo").isEnabled());
    EXPECT_FALSE(button("button a b copy").isEnabled());
    EXPECT_EQ(abName(), "button a b");

    // One undoable change, as a control makes it.
    auto* parameter = processor.getParameters()[0];
    // The begin/end gesture pair makes the change one undo step, as a control's edit would.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(0.3f);
    parameter->endChangeGesture();
    ASSERT_TRUE(vq::test::pumpUntil([&] { return button("button undo").isEnabled(); }));
    EXPECT_FALSE(button("button redo").isEnabled());
    EXPECT_TRUE(button("button a b copy").isEnabled());
    // The first change sets the indicator to A and enables the copy button.
    EXPECT_EQ(abName(), "button a b;A");

    button("button undo").onClick();
    ASSERT_TRUE(vq::test::pumpUntil([&] { return button("button redo").isEnabled(); }));
    EXPECT_FALSE(button("button undo").isEnabled());
    button("button redo").onClick();
    ASSERT_TRUE(vq::test::pumpUntil([&] { return button("button undo").isEnabled(); }));
    EXPECT_FALSE(button("button redo").isEnabled());

    // The switch is looked up by its current name, since that name changes with the indicator.
    dynamic_cast<juce::Button*>(findChildNamed(bar, abName()))->onClick();
    ASSERT_TRUE(vq::test::pumpUntil([&] { return abName() == "button a b;B"; })) << abName();
    // B is stored as indicator value 2.
    EXPECT_EQ(processor.abIndicator, 2);

    button("button a b copy").onClick();
    // Copying clears the indicator and disables the copy button again.
    ASSERT_TRUE(vq::test::pumpUntil([&] { return abName() == "button a b"; })) << abName();
    EXPECT_FALSE(button("button a b copy").isEnabled());
}

TEST_F(MenuBar, AHundredStateChangesFromAWorkerGiveOneRefreshOnTheMessageThread)
{
    // Drains earlier queued refreshes so the count starts from rest.
    vq::test::pumpPending();
    const auto before = bar.getRefreshCount();
    std::thread worker([this] {
        for (int i = 0; i < 100; ++i)
            bar.stateChanged();
    });
    worker.join();
    // After the join, all 100 calls have been made, yet none refreshed on the worker.
    EXPECT_EQ(bar.getRefreshCount(), before) << "nothing refreshes off the message thread";
    vq::test::pumpPending();
    // One pump delivers exactly one refresh for all 100 changes.
    EXPECT_EQ(bar.getRefreshCount(), before + 1);
}

TEST_F(MenuBar, AnInstalledStateRefreshesAtOnceOnTheMessageThreadOrUnderItsLockAndLaterElsewhere)
{
    vq::test::pumpPending();
    auto count = bar.getRefreshCount();
    // On the message thread the refresh runs inside the call.
    bar.stateLoaded();
    EXPECT_EQ(bar.getRefreshCount(), ++count) << "on the message thread";

    int seenInside = -1;
    // The lock makes this thread count as the message thread, so the refresh is seen before it
    // returns.
    vq::test::runOnHostThread([&] {
        const juce::MessageManagerLock lock;
        bar.stateLoaded();
        seenInside = bar.getRefreshCount();
    });
    EXPECT_EQ(seenInside, ++count) << "under the message-manager lock";

    // A plain thread without the lock only queues the refresh, which the next pump delivers.
    std::thread worker([this] { bar.stateLoaded(); });
    worker.join();
    EXPECT_EQ(bar.getRefreshCount(), count) << "deferred on any other thread";
    vq::test::pumpPending();
    EXPECT_EQ(bar.getRefreshCount(), count + 1);
}
