// What the user sees of the update check: the "Update available" notice decided when the editor opens (the
// 20-hour schedule, the fetch never on the message thread and its late answer dropped safely once the editor
// has closed), and the on-demand check's answer: the update panel with the release notes, or the message
// boxes "Network issue" and "No available update". The manifest comes from an injected fetcher.
#include "support/gui/TestContent.h"
#include "jp/gui/MainMenuBar.h"
#include "jp/gui/UpdateOverlay.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"
#include "support/BoundedWait.h"
#include "support/LocalTimeText.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using vq::jp::ManifestFetcher;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::findChildNamed;
using vq::test::pumpUntil;
using vq::test::TestContent;

namespace {

// Builds a successful fetch answer (first field true, status 200) whose JSON names `version` under
// the linux key and 9.9.9 under the mac key. The "no linux key" case below answers with only the
// mac entry and gets "No available update", so the linux entry is the one read. If the mac value
// were read instead, every case would see a newer version.
ManifestFetcher::Answer manifestNaming(const juce::String& version, const juce::String& notes = {})
{
    // The raw string literals splice the version and the notes straight into the JSON string
    // values. Notes default to empty, which gives an empty releasenotes entry.
    return {true, 200,
            R"({"orvane3plugin": {"linux": ")" + version + R"(", "mac": "9.9.9", "releasenotes": ")" + notes + "\"}}"};
}

/** A processor with an update address whose check answers from the test, counting the fetches. */
struct CheckedProcessor
{
    // With no reply, the fetcher hands back a default-constructed Answer, which the on-demand
    // cases read as "no answer" and report as "Network issue". The lambda captures `this`; the
    // atomic member already stops the object being copied or moved.
    explicit CheckedProcessor(std::optional<ManifestFetcher::Answer> reply) : answer(std::move(reply))
    {
        // Any non-empty address makes hasManifestAddress true, so checks are allowed. The host is
        // never reached because every fetch goes to the lambda below, which counts it.
        processor->manifestUrl = juce::URL("https://vorquell.example/update/manifest.json");
        // The fetch runs off the message thread (the second test asserts this), so the counter is
        // atomic. `answer` is only read here and is set before any fetch can start.
        processor->setFetcher([this](const juce::URL&) {
            ++fetches;
            return answer.value_or(ManifestFetcher::Answer{});
        });
    }

    // Writes a key into the processor's "settings" properties. The tests use "lastupdatecheck" (a
    // local time text) and "lastversion" (the last version the server named).
    void store(const char* key, const juce::String& value) { processor->setValue(key, value, "settings", false); }

    // Declared first, so it is constructed before the processor and destroyed after it; the
    // processor lives its whole life under the scoped home.
    vq::test::ScopedHome home;
    std::optional<ManifestFetcher::Answer> answer;
    std::atomic<int> fetches{0};
    // Declared last, so it is destroyed first. Any fetch still running then ends before `answer`
    // and `fetches`, which the fetcher lambda reads, are destroyed.
    std::unique_ptr<OrvaneAudioProcessor> processor = std::make_unique<OrvaneAudioProcessor>();
};

// The notice button is found by its component name. Its visibility is what every test reads as
// "the update notice is shown".
juce::Component& updateButton(TestContent& content)
{
    return *findChildNamed(content.menuBar, "button update");
}

/** Makes itself the default look and feel and records the message boxes made with it. */
struct MessageBoxRecorder : juce::LookAndFeel_V4
{
    // Keeps only the first button's text, since each expected box has a single button.
    struct Shown
    {
        juce::String title, message, button;
        juce::MessageBoxIconType icon;
        int buttons;
    };

    // Alert windows built after this point through the default look and feel come through
    // createAlertWindow below. It must therefore be constructed before the content whose check
    // shows the box.
    MessageBoxRecorder() { juce::LookAndFeel::setDefaultLookAndFeel(this); }

    ~MessageBoxRecorder() override
    {
        // The boxes go before the look and feel they were made with.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        // Closing the boxes takes message-loop turns, so it pumps until no alert window is left on
        // the desktop before clearing the default.
        pumpUntil([] { return openBoxes() == 0; });
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType icon, int buttons,
                                         juce::Component* associated) override
    {
        // Records the box, then delegates to the base class so a real window still reaches the
        // desktop for openBoxTitles to find.
        shown.push_back({title, message, button1, icon, buttons});
        return LookAndFeel_V4::createAlertWindow(title, message, button1, button2, button3, icon, buttons, associated);
    }

    /** Alert windows on the desktop, by title. */
    static juce::StringArray openBoxTitles()
    {
        juce::StringArray titles;
        auto& desktop = juce::Desktop::getInstance();
        // Scans the desktop's top-level components. An AlertWindow's component name is its title.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                titles.add(box->getName());
        return titles;
    }
    static int openBoxes() { return openBoxTitles().size(); }

    std::vector<Shown> shown;
};

} // namespace

// Traces of the table, with 3.10.3 as the running version. At 19:59 with 3.11.0 stored, no fetch
// is due, yet the notice shows at once from the stored version. At exactly 20 hours, a fetch is
// due. With a stored 3.11.0 and an answered 3.10.3, the notice shows first and then hides. A check
// five minutes in the future still counts as due.
TEST(UpdateCheckSchedule, TheEditorFetchesOnlyWhenTwentyHoursHavePassed)
{
    const auto now = juce::Time::getCurrentTime();
    struct Case
    {
        const char* what;
        std::optional<juce::RelativeTime> lastCheckAgo;
        const char* storedVersion; // nullptr: none stored
        const char* answeredVersion;
        int fetches;
        bool shownAtOnce;
        bool shownAfterTheAnswer;
    };
    const Case cases[] = {
        {"never checked", std::nullopt, nullptr, "3.11.0", 1, false, true},
        {"19:59 ago with a newer version stored", juce::RelativeTime::minutes(19 * 60 + 59), "3.11.0", "3.12.0", 0,
         true, true},
        {"19:59 ago with this version stored", juce::RelativeTime::minutes(19 * 60 + 59), "3.10.3", "3.11.0", 0, false,
         false},
        {"exactly 20 hours ago", juce::RelativeTime::hours(20), "3.10.3", "3.11.0", 1, false, true},
        {"20 hours ago, the server now names this version", juce::RelativeTime::hours(20), "3.11.0", "3.10.3", 1, true,
         false},
        {"a check stored in the future", juce::RelativeTime::minutes(-5), "3.10.3", "3.11.0", 1, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CheckedProcessor checked(manifestNaming(c.answeredVersion));
        if (c.lastCheckAgo)
            checked.store("lastupdatecheck", vq::test::localTimeText(now - *c.lastCheckAgo));
        if (c.storedVersion != nullptr)
            checked.store("lastversion", c.storedVersion);

        // Opening the editor is what decides whether a check is due and starts it.
        auto content = std::make_unique<TestContent>(*checked.processor);
        EXPECT_EQ(updateButton(*content).isVisible(), c.shownAtOnce) << "before any answer";
        // Cases with no fetch have no answer to wait for, so their shownAfterTheAnswer value is
        // not read.
        if (c.fetches > 0)
        {
            // The answer is stored and the bar told in the same message-thread call.
            ASSERT_TRUE(pumpUntil([&] { return checked.processor->storedVersion() == c.answeredVersion; }));
            EXPECT_EQ(updateButton(*content).isVisible(), c.shownAfterTheAnswer);
        }
        // The editor goes before the processor it was built on.
        content.reset();
        checked.processor.reset(); // waits for any fetch still running
        // Read only after the processor is gone, so a fetch still running at that moment has
        // finished and been counted.
        EXPECT_EQ(checked.fetches.load(), c.fetches);
    }
}

TEST(UpdateCheckSchedule, TheFetchRunsOffTheMessageThreadAndALateAnswerFindsTheEditorGone)
{
    CheckedProcessor checked(manifestNaming("3.11.0"));
    std::atomic<bool> release{false};
    std::atomic<bool> onMessageThread{true};
    // Replaces the constructor's fetcher. This one blocks until `release` is set and notes which
    // thread it runs on.
    checked.processor->setFetcher([&](const juce::URL&) {
        ++checked.fetches;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Bounded: a check that waited for this answer on the message thread would otherwise hang the test.
        EXPECT_TRUE(vq::test::waitFor([&] { return release.load(); })) << "the fetch was never released";
        return manifestNaming("3.11.0");
    });

    auto content = std::make_unique<TestContent>(*checked.processor);
    // The count reaching 1 while the fetch is still blocked shows that opening the editor returned
    // and the message loop kept running.
    EXPECT_TRUE(pumpUntil([&] { return checked.fetches.load() == 1; })) << "the editor opened while the fetch waits";
    EXPECT_FALSE(onMessageThread.load());
    content->checkForUpdates(); // waits for the same answer
    // The editor closes while the fetch is still held, so the answer arrives only after it is
    // gone.
    content.reset();
    release = true;
    // The check itself still stores the answer; neither the closed editor's bar nor its content is called.
    ASSERT_TRUE(pumpUntil([&] { return checked.processor->storedVersion() == "3.11.0"; }));
    // Runs any messages still queued, so a callback aimed at the closed editor would run inside
    // this test.
    vq::test::pumpPending();
}

TEST(UpdateCheckOnDemand, ANewerVersionShowsThePanelWithTheNotesOnTwoLines)
{
    CheckedProcessor checked(manifestNaming("3.11.0", "Faster meters<br>New presets"));
    // A check stamped now is not due, so opening the editor does not fetch; the single fetch
    // counted at the end is the on-demand one.
    checked.store("lastupdatecheck", vq::test::localTimeText(juce::Time::getCurrentTime()));
    TestContent content(*checked.processor);
    auto* overlay = vq::test::findChildOfType<vq::jp::UpdateOverlay>(content);
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(updateButton(content).isVisible());

    content.checkForUpdates();
    EXPECT_FALSE(overlay->isVisible()) << "the answer comes later";
    ASSERT_TRUE(pumpUntil([&] { return overlay->isVisible(); }));
    EXPECT_TRUE(updateButton(content).isVisible());
    // 3.10.3 is the running version, which the overlay reports as currentVersion.
    EXPECT_EQ(overlay->introductoryLabel.getText(), "An update is available: version 3.11.0 (you have 3.10.3)");
    EXPECT_EQ(overlay->latestVersion, "3.11.0");
    EXPECT_EQ(overlay->currentVersion, "3.10.3");
    // The `<br>` in the notes becomes a newline in the editor text.
    EXPECT_EQ(overlay->notesEditor.getText(), "Faster meters\nNew presets");
    // "New presets" starts a line of its own, at the left edge below the first.
    const auto first = overlay->notesEditor.getCaretRectangleForCharIndex(0);
    const auto second =
        overlay->notesEditor.getCaretRectangleForCharIndex(overlay->notesEditor.getText().indexOf("New"));
    EXPECT_GT(second.getY(), first.getY());
    EXPECT_EQ(second.getX(), first.getX());
    // Above the product's controls, which were added after it.
    EXPECT_GT(content.getIndexOfChildComponent(overlay), content.getIndexOfChildComponent(&content.probeButton));
    EXPECT_GT(content.getIndexOfChildComponent(overlay), content.getIndexOfChildComponent(&content.slider));
    EXPECT_EQ(checked.fetches.load(), 1);
}

// Traces: a missing answer or an empty 200 body gives "Network issue" with a warning icon. Any
// other body, even an HTTP error, gives "No available update" and drops a newer version stored
// earlier. Only a missing answer combined with a stored newer version opens the panel, using the
// stored version.
TEST(UpdateCheckOnDemand, WithoutANewerVersionAMessageBoxSaysWhy)
{
    struct Case
    {
        const char* what;
        std::optional<ManifestFetcher::Answer> answer;
        const char* storedVersion;
        const char* title; // nullptr: the update panel instead of a message
        const char* message;
        juce::MessageBoxIconType icon;
    };
    const auto networkIssue = "Could not connect to Vorquell's server.";
    const auto upToDate = "You are running the latest version of Orvane3.";
    const Case cases[] = {
        {"no answer", std::nullopt, nullptr, "Network issue", networkIssue, juce::MessageBoxIconType::WarningIcon},
        {"an empty answer", ManifestFetcher::Answer{true, 200, ""}, nullptr, "Network issue", networkIssue,
         juce::MessageBoxIconType::WarningIcon},
        // Any other answer is the server's word, even one that names no version.
        {"HTTP 500", ManifestFetcher::Answer{true, 500, "oops"}, nullptr, "No available update", upToDate,
         juce::MessageBoxIconType::NoIcon},
        {"HTTP 404, a newer version known before", ManifestFetcher::Answer{true, 404, "<html>gone</html>"}, "3.11.0",
         "No available update", upToDate, juce::MessageBoxIconType::NoIcon},
        {"malformed JSON", ManifestFetcher::Answer{true, 200, "{\"orvane3plugin\": "}, "3.10.3", "No available update",
         upToDate, juce::MessageBoxIconType::NoIcon},
        {"no linux key", ManifestFetcher::Answer{true, 200, R"({"orvane3plugin": {"mac": "9.9.9"}})"}, "3.11.0",
         "No available update", upToDate, juce::MessageBoxIconType::NoIcon},
        {"this version", manifestNaming("3.10.3"), nullptr, "No available update", upToDate,
         juce::MessageBoxIconType::NoIcon},
        {"an older version", manifestNaming("3.9.9"), "3.11.0", "No available update", upToDate,
         juce::MessageBoxIconType::NoIcon},
        {"no answer, but a newer version is known", std::nullopt, "3.11.0", nullptr, nullptr,
         juce::MessageBoxIconType::NoIcon},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CheckedProcessor checked(c.answer);
        // Stamped now so opening the editor does not fetch; only checkForUpdates does.
        checked.store("lastupdatecheck", vq::test::localTimeText(juce::Time::getCurrentTime()));
        if (c.storedVersion != nullptr)
            checked.store("lastversion", c.storedVersion);
        // Created before the content so its boxes use the recorder. It is destroyed after the
        // content, closing its boxes before the default look and feel is cleared.
        MessageBoxRecorder boxes;
        TestContent content(*checked.processor);
        auto* overlay = vq::test::findChildOfType<vq::jp::UpdateOverlay>(content);
        // Forces the notice on, so the cases that end in a message box can show that the check
        // hides it again.
        content.menuBar.showUpdateNotice(true);

        content.checkForUpdates();
        // Waits for whichever outcome comes first, a box or the panel; the table then says which
        // one was expected.
        ASSERT_TRUE(pumpUntil([&] { return !boxes.shown.empty() || overlay->isVisible(); }));
        if (c.title == nullptr)
        {
            EXPECT_TRUE(overlay->isVisible());
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_TRUE(updateButton(content).isVisible());
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, c.title);
        EXPECT_EQ(boxes.shown[0].message, c.message);
        EXPECT_EQ(boxes.shown[0].icon, c.icon);
        EXPECT_EQ(boxes.shown[0].buttons, 1);
        EXPECT_EQ(boxes.shown[0].button, "OK");
        EXPECT_EQ(MessageBoxRecorder::openBoxTitles(), juce::StringArray(c.title)) << "a window on the desktop";
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_FALSE(updateButton(content).isVisible()) << "the notice is hidden";
    }
}

TEST(UpdateCheckOnDemand, TheNoticeAsksTheContentItSitsInAndABarOnItsOwnDoesNothing)
{
    CheckedProcessor checked(manifestNaming("3.11.0"));
    checked.store("lastupdatecheck", vq::test::localTimeText(juce::Time::getCurrentTime()));
    {
        // A bar built with nullptr in place of its content has nothing to ask. Its click must
        // start no fetch, and the 50 pumped messages give a fetch the chance to show up.
        vq::jp::MainMenuBar alone(*checked.processor, nullptr);
        dynamic_cast<juce::Button*>(findChildNamed(alone, "button update"))->onClick();
        vq::test::pumpMessages(50);
        EXPECT_EQ(checked.fetches.load(), 0);
    }
    TestContent content(*checked.processor);
    auto* overlay = vq::test::findChildOfType<vq::jp::UpdateOverlay>(content);
    // The same click inside a content starts an on-demand check. The opening check is not due, so
    // the count of 1 belongs to the click.
    dynamic_cast<juce::Button&>(updateButton(content)).onClick();
    ASSERT_TRUE(pumpUntil([&] { return overlay->isVisible(); }));
    EXPECT_EQ(checked.fetches.load(), 1);
}

TEST(UpdateCheckWithoutAddress, TheBuildSaysItHasNoUpdateAddressAndNeverFetches)
{
    // The default build: no manifest address configured.
    CheckedProcessor checked(manifestNaming("3.11.0"));
    // Cleared after construction, because the constructor sets an address.
    checked.processor->manifestUrl = juce::URL();
    ASSERT_FALSE(checked.processor->hasManifestAddress());
    MessageBoxRecorder boxes;
    TestContent content(*checked.processor);
    auto* overlay = vq::test::findChildOfType<vq::jp::UpdateOverlay>(content);
    // No check has been stored, so one would be due. The missing fetch is therefore caused by the
    // missing address and not by the schedule.
    ASSERT_TRUE(checked.processor->isCheckDue(juce::Time::getCurrentTime())) << "a check would be due";

    content.checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return !boxes.shown.empty(); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "No update address");
    EXPECT_EQ(boxes.shown[0].message, "This build of Orvane3 has no update address, so it cannot check for updates.");
    EXPECT_EQ(boxes.shown[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ(boxes.shown[0].button, "OK");
    EXPECT_FALSE(overlay->isVisible());
    vq::test::pumpMessages(50);
    EXPECT_EQ(checked.fetches.load(), 0) << "neither the editor opening nor the check asked";
    EXPECT_EQ(checked.processor->getPropertiesFile("settings", false).getValue("lastupdatecheck", "<none>"), "<none>");
}
