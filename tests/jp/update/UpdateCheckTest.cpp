// The update check without the network (answers are injected), one request to a server on the loopback
// interface so the real request code runs, and the launcher that opens links.
#include "jp/update/UpdateCheck.h"
#include "jp/gui/Launcher.h"
#include "jp/settings/SettingsClient.h"
#include "jp/update/ManifestFetcher.h"
#include "support/BoundedWait.h"
#include "support/LocalTimeText.h"
#include "support/MessageLoop.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vq::jp::ManifestFetcher;
using vq::jp::SettingsClient;
using vq::jp::UpdateCheck;

namespace {

// Builds an answer marked as having reached the server, with the given HTTP status and body, so
// each case can feed the update check without any network.
ManifestFetcher::Answer answer(long status, const juce::String& body)
{
    return {true, status, body};
}

// Each test gets its own home folder and a fresh settings store, and an update check for version
// 3.10.3 on linux that writes into that store; the empty URL keeps the fixture from reaching any
// server.
class UpdateCheckTest : public ::testing::Test
{
protected:
    vq::test::ScopedHome home;
    SettingsClient settings{"Vorquell", "orvane", 3};
    UpdateCheck check{juce::URL(), "3.10.3", "linux", &settings};

    juce::String stored(const char* key)
    {
        return settings.getPropertiesFile("settings", false).getValue(key, "<none>");
    }
    // The all-users file as it lies on disk, used to compare raw content and modification time.
    juce::File allUsersFile() { return home.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings"); }
};

// Two products and two platforms, so reading the answer has to pick the right product entry and
// then the linux key; the notes hold a "<br>" and a JSON escape for a non-ASCII letter.
const char* manifest = R"({"other3plugin": {"linux": "9.0.0"},
                           "orvane3plugin": {"mac": "3.12.0", "linux": "3.11.0",
                                             "releasenotes": "Faster meters<br>New presets \u00e9"}})";

} // namespace

TEST(UpdateCheckVersions, IsNewer)
{
    struct Case
    {
        const char* latest;
        const char* current;
        bool newer;
    };
    // Besides the plain orderings, the table pins that an equal version is not newer, an empty or
    // non-numeric latest is never newer, "3.10" does not beat "3.10.3", a trailing "b" makes a
    // version newer, and a case change alone does not.
    const Case cases[] = {{"3.11.0", "3.10.3", true},    {"4.0", "3.10.3", true},      {"3.10.3", "3.10.3", false},
                          {"3.10.4", "3.10.3", true},    {"3.10.10", "3.10.3", false}, {"3.9.9", "3.10.3", false},
                          {"3.10.3B", "3.10.3b", false}, {"3.10.3b", "3.10.3", true},  {"", "3.10.3", false},
                          {"x.y", "3.10.3", false},      {"3.10", "3.10.3", false},    {"10", "9.99.99", true}};
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheck::isNewer(c.latest, c.current), c.newer) << c.latest << " against " << c.current;
}

TEST(UpdateCheckVersions, ManifestAsTree)
{
    const auto tree = UpdateCheck::jsonToValueTree(juce::JSON::parse(manifest));
    EXPECT_EQ(tree.getType().toString(), "UpdateCheck");
    ASSERT_EQ(tree.getNumChildren(), 2);
    EXPECT_EQ(tree.getChild(0).getType().toString(), "other3plugin");
    const auto entry = tree.getChildWithName("orvane3plugin");
    EXPECT_EQ(entry["linux"].toString(), "3.11.0");
    EXPECT_EQ(entry["mac"].toString(), "3.12.0");
    // An array at the top holds no product entries, so the tree made from it must be invalid or
    // have no children.
    EXPECT_FALSE(UpdateCheck::jsonToValueTree(juce::JSON::parse("[1,2]")).isValid() &&
                 UpdateCheck::jsonToValueTree(juce::JSON::parse("[1,2]")).getNumChildren() > 0);
}

TEST_F(UpdateCheckTest, AUsableAnswerIsStoredAndCompared)
{
    EXPECT_FALSE(check.cachedResult()) << "nothing stored yet";
    EXPECT_TRUE(check.applyAnswer(answer(200, manifest)));
    EXPECT_FALSE(check.networkFailed);
    EXPECT_EQ(stored("lastversion"), "3.11.0");
    // The notes keep "<br>"; the settings hold their UTF-8 bytes in standard base64.
    juce::MemoryOutputStream notes;
    // The notes are stored as base64 rather than as text; decoding them must succeed and give back
    // the notes' UTF-8 bytes.
    ASSERT_TRUE(juce::Base64::convertFromBase64(notes, stored("releasenotes")));
    EXPECT_EQ(notes.toUTF8(), juce::String::fromUTF8("Faster meters<br>New presets \xc3\xa9"));
    EXPECT_TRUE(
        stored("releasenotes").containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));
    // The check time is stored as year-month-day hour:minute:second, which is 19 characters.
    EXPECT_EQ(stored("lastupdatecheck").length(), 19);
    EXPECT_TRUE(check.cachedResult());
    // Storing the answer records a check just now, so the next check is not due.
    EXPECT_FALSE(check.isCheckDue(juce::Time::getCurrentTime()));

    // A manifest naming the running version still replaces the stored one, and the cached result
    // turns to no update.
    EXPECT_FALSE(check.applyAnswer(answer(200, R"({"orvane3plugin": {"linux": "3.10.3"}})")));
    EXPECT_EQ(stored("lastversion"), "3.10.3");
    EXPECT_FALSE(check.cachedResult());
}

TEST_F(UpdateCheckTest, ARequestThatBringsNothingBackStoresNothing)
{
    ASSERT_TRUE(check.applyAnswer(answer(200, manifest)));
    const auto before = allUsersFile().loadFileAsString();
    // The file's time is set to a fixed past moment, so finding it unchanged afterwards shows that
    // no case wrote the file, even with the same content.
    ASSERT_TRUE(allUsersFile().setLastModificationTime(juce::Time(2001, 0, 1, 0, 0)));

    struct Case
    {
        const char* what;
        ManifestFetcher::Answer answer;
    };
    const Case cases[] = {
        {"no connection", {}}, {"an empty answer", answer(200, "")}, {"an empty error", answer(503, "")}};
    for (const auto& c : cases)
    {
        // A newer version stays known: the answer falls back to what was stored.
        EXPECT_TRUE(check.applyAnswer(c.answer)) << c.what;
        EXPECT_TRUE(check.networkFailed) << c.what;
        EXPECT_EQ(allUsersFile().loadFileAsString(), before) << c.what;
    }
    EXPECT_EQ(allUsersFile().getLastModificationTime(), juce::Time(2001, 0, 1, 0, 0));
}

TEST_F(UpdateCheckTest, AnAnswerThatNamesNoVersionStoresEmptyTextsAndKnowsNoUpdate)
{
    struct Case
    {
        const char* what;
        ManifestFetcher::Answer answer;
    };
    const Case cases[] = {
        {"HTTP 500 with the manifest", answer(500, manifest)},
        {"HTTP 404 error page", answer(404, "<html>not found</html>")},
        {"a redirect's own page", answer(302, "moved")},
        {"malformed JSON", answer(200, "{\"orvane3plugin\": {\"linux\": ")},
        {"text that is not JSON", answer(200, "3.11.0")},
        {"a JSON array", answer(200, "[\"3.99\"]")},
        {"no product entry", answer(200, R"({"other3plugin": {"linux": "9.0"}})")},
        {"the product entry is no object", answer(200, R"({"orvane3plugin": "9.0"})")},
        {"no linux key", answer(200, R"({"orvane3plugin": {"mac": "9.0"}})")},
        // A stack overflow in JUCE's parser, and seconds of it on the message thread.
        {"65,536 '['", answer(200, juce::String::repeatedString("[", 65536))},
        {"objects nested 10,000 deep",
         answer(200, juce::String::repeatedString("{\"a\":", 9999) + "{}" + juce::String::repeatedString("}", 9999))},
        // Beyond the reader's limits, the whole answer names nothing.
        {"a version beside arrays nested 33 deep",
         answer(200, R"({"orvane3plugin": {"linux": "9.0", "x": )" + juce::String::repeatedString("[", 33) +
                         juce::String::repeatedString("]", 33) + "}}")},
        {"a NUL in the product's name", answer(200, R"({"orvane3plugin\u0000": {"linux": "9.0"}})")}};
    const auto now = juce::Time::getCurrentTime();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A newer version known from an earlier answer, checked long ago.
        ASSERT_TRUE(check.applyAnswer(answer(200, manifest)));
        settings.setValue("lastupdatecheck", vq::test::localTimeText(now - juce::RelativeTime::days(3)), "settings",
                          false);
        ASSERT_TRUE(check.isCheckDue(now));

        // A server that answered without a usable version clears the stored version and notes to
        // empty text, and does not count as a network failure.
        EXPECT_FALSE(check.applyAnswer(c.answer));
        EXPECT_FALSE(check.networkFailed) << "the server answered";
        EXPECT_EQ(stored("lastversion"), "");
        EXPECT_EQ(stored("releasenotes"), "");
        EXPECT_FALSE(check.cachedResult());
        EXPECT_FALSE(check.isCheckDue(juce::Time::getCurrentTime())) << "the answer counts as a check";
    }
}

TEST_F(UpdateCheckTest, TwentyHoursBetweenChecks)
{
    const auto now = juce::Time::getCurrentTime();
    EXPECT_TRUE(check.isCheckDue(now)) << "never checked";
    struct Case
    {
        juce::RelativeTime ago;
        bool due;
    };
    // Just under 20 hours is not due and exactly 20 is; a check time five minutes in the future is
    // treated as stale, so a wrong clock cannot put checks off.
    const Case cases[] = {{juce::RelativeTime::minutes(19 * 60 + 59), false},
                          {juce::RelativeTime::hours(20), true},
                          {juce::RelativeTime::hours(30), true},
                          {juce::RelativeTime::minutes(-5), true}}; // in the future: stale
    for (const auto& c : cases)
    {
        settings.setValue("lastupdatecheck", vq::test::localTimeText(now - c.ago), "settings", false);
        EXPECT_EQ(check.isCheckDue(now), c.due) << c.ago.getDescription();
    }
    // A stored time that does not parse makes the check due.
    settings.setValue("lastupdatecheck", "garbage", "settings", false);
    EXPECT_TRUE(check.isCheckDue(now));
}

TEST_F(UpdateCheckTest, TheFetchRunsOffTheMessageThreadAndAnswersOnIt)
{
    std::atomic<int> fetches{0};
    std::atomic<std::thread::id> fetchedOn{};
    // The fetch sleeps 50 ms so that all three runCheck calls start while it is still running and
    // have to share it.
    check.setFetcher([&](const juce::URL&) {
        ++fetches;
        fetchedOn = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return answer(200, manifest);
    });
    int answers = 0;
    std::thread::id answeredOn;
    for (int i = 0; i < 3; ++i)
        check.runCheck([&](bool newer) {
            EXPECT_TRUE(newer);
            ++answers;
            answeredOn = std::this_thread::get_id();
        });
    // Answers reach their callbacks only through the message loop, so none can have arrived before
    // it is pumped.
    EXPECT_EQ(answers, 0);
    vq::test::pumpUntil([&] { return answers >= 3; });
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(fetches.load(), 1) << "checks asked for while one runs share it";
    EXPECT_NE(fetchedOn.load(), std::this_thread::get_id());
    // The fetch ran on another thread, but every callback ran on the test's own thread, the one
    // pumping messages.
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
}

TEST_F(UpdateCheckTest, AnAnswerArrivingAfterTheCheckIsGoneIsDropped)
{
    bool called = false;
    {
        UpdateCheck shortLived{juce::URL(), "3.10.3", "linux", &settings};
        shortLived.setFetcher([](const juce::URL&) { return answer(200, manifest); });
        shortLived.runCheck([&called](bool) { called = true; });
    } // waits for the fetch; its answer is still queued
    vq::test::pumpMessages(50);
    EXPECT_FALSE(called);
    EXPECT_EQ(stored("lastversion"), "<none>");
}

TEST_F(UpdateCheckTest, AnEmptyAddressMakesNoRequest)
{
    EXPECT_FALSE(ManifestFetcher::fetch(juce::URL()).answered);
    // Port 9 on the loopback address is never contacted, since the plain http scheme is rejected
    // first.
    EXPECT_FALSE(ManifestFetcher::fetch(juce::URL("http://127.0.0.1:9/plain-http")).answered)
        << "plain http is refused before any connection";
    bool newer = true;
    check.runCheck([&newer](bool result) { newer = result; });
    // The callback starts as true, so waiting for false shows it ran and reported no update.
    vq::test::pumpUntil([&] { return !newer; });
    EXPECT_FALSE(newer);
    EXPECT_TRUE(check.networkFailed);
}

namespace {

/** A one-request-at-a-time HTTP server on 127.0.0.1 with canned answers per path. */
class LoopbackServer : juce::Thread
{
public:
    // Listening on port 0 lets the system choose a free port; the thread starts only if the
    // listener was made, otherwise port() gives no usable port and the test's check on it fails.
    LoopbackServer() : juce::Thread("loopback server")
    {
        if (socket.createListener(0, "127.0.0.1"))
            startThread();
    }
    ~LoopbackServer() override
    {
        // Closing the socket wakes the blocked wait for a connection, so the thread can see the
        // exit flag and stop within the time given.
        signalThreadShouldExit();
        socket.close();
        stopThread(2000);
    }
    int port() const { return socket.getBoundPort(); }
    juce::String url(const char* path) const { return "http://127.0.0.1:" + juce::String(port()) + path; }

    std::atomic<int> requests{0};
    std::atomic<bool> sawPost{false};

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            // The wait returns null when the socket is closed or fails, and the loop then checks
            // whether it should exit.
            std::unique_ptr<juce::StreamingSocket> client(socket.waitForNextConnection());
            if (client == nullptr)
                continue;
            juce::String request;
            char buffer[4096] = {};
            // Reads only up to the blank line that ends the headers; the body is ignored, and a
            // client silent for 2 seconds ends the read.
            while (!request.contains("\r\n\r\n") && client->waitUntilReady(true, 2000) == 1)
            {
                const int read = client->read(buffer, sizeof(buffer), false);
                if (read <= 0)
                    break;
                request += juce::String(buffer, static_cast<size_t>(read));
            }
            ++requests;
            if (request.startsWith("POST "))
                sawPost = true;
            juce::String reply;
            // Paths are matched with a space on each side, as they stand in the request line, so
            // "/manifest" cannot match inside another path.
            if (request.contains(" /manifest "))
                reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        juce::String(juce::String(manifest).getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" +
                        manifest;
            else if (request.contains(" /redirect "))
                reply = "HTTP/1.1 302 Found\r\nLocation: " + url("/manifest") +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            else if (request.contains(" /huge "))
                reply = "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n" +
                        juce::String::repeatedString("x", 200000);
            else
                reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\nConnection: close\r\n\r\noops!";
            client->write(reply.toRawUTF8(), static_cast<int>(reply.getNumBytesAsUTF8()));
        }
    }

    juce::StreamingSocket socket;
};

struct ScopedLoopbackHttp
{
    // Loopback http is allowed only while this object lives and is turned off again when it goes
    // out of scope, even if an assertion ends the test early.
    ScopedLoopbackHttp() { ManifestFetcher::allowLoopbackHttpForTesting(true); }
    ~ScopedLoopbackHttp() { ManifestFetcher::allowLoopbackHttpForTesting(false); }
};

} // namespace

TEST_F(UpdateCheckTest, TheRealRequestAgainstALoopbackServer)
{
    LoopbackServer server;
    ASSERT_GT(server.port(), 0);
    const ScopedLoopbackHttp allowed;

    const auto ok = ManifestFetcher::fetch(juce::URL(server.url("/manifest")));
    ASSERT_TRUE(ok.answered);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, juce::String(manifest));
    // The server recorded that the fetcher sent a POST.
    EXPECT_TRUE(server.sawPost);

    const auto error = ManifestFetcher::fetch(juce::URL(server.url("/missing")));
    EXPECT_TRUE(error.answered);
    EXPECT_EQ(error.status, 500);

    // The server redirects to its own plain http address, and the fetcher does not follow it, even
    // with loopback http allowed.
    EXPECT_FALSE(ManifestFetcher::fetch(juce::URL(server.url("/redirect"))).answered)
        << "a redirect to plain http is refused";
    EXPECT_FALSE(ManifestFetcher::fetch(juce::URL(server.url("/huge"))).answered) << "answers are capped";

    // The whole check through the real fetcher.
    UpdateCheck real{juce::URL(server.url("/manifest")), "3.10.3", "linux", &settings};
    bool newer = false, done = false;
    real.runCheck([&](bool result) {
        newer = result;
        done = true;
    });
    vq::test::pumpUntil([&] { return done; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(newer);
    EXPECT_EQ(stored("lastversion"), "3.11.0");
}

TEST(Launcher, OpensOnlyWithAnArgumentList)
{
    juce::Array<juce::StringArray> launched;
    // The runner is replaced so that the launcher's argument lists are recorded instead of
    // started; it is reset before the checks below.
    vq::jp::Launcher::setRunner([&launched](const juce::StringArray& arguments) {
        launched.add(arguments);
        return true;
    });
    EXPECT_TRUE(vq::jp::Launcher::openUrl(juce::URL("https://vorquell.example/manual?x=1&y=2")));
    EXPECT_TRUE(vq::jp::Launcher::openFile(juce::File("/usr/share/doc/orvane3/orvane3-manual.pdf")));
    // An empty URL is refused without calling the runner, which is why only two launches are
    // recorded.
    EXPECT_FALSE(vq::jp::Launcher::openUrl(juce::URL()));
    vq::jp::Launcher::resetRunner();
    ASSERT_EQ(launched.size(), 2);
    EXPECT_EQ(launched[0], (juce::StringArray{"xdg-open", "https://vorquell.example/manual?x=1&y=2"}));
    EXPECT_EQ(launched[1], (juce::StringArray{"xdg-open", "/usr/share/doc/orvane3/orvane3-manual.pdf"}));
}

TEST(Launcher, StartsXdgOpenWithoutAShell)
{
    // A stand-in xdg-open first on PATH records its arguments: shell syntax in them stays literal. The record
    // appears whole, as its last step (moved into place), so the test waits for it and nothing else.
    vq::test::ScopedHome home;
    const auto bin = home.path().getChildFile("bin");
    ASSERT_TRUE(bin.createDirectory());
    const auto record = home.path().getChildFile("arguments.txt");
    const auto fake = bin.getChildFile("xdg-open");
    const auto script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName() + ".part' && mv '" +
                        record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n";
    ASSERT_TRUE(fake.replaceWithText(script, false, false, "\n"));
    ASSERT_TRUE(fake.setExecutePermission(true));
    const auto path = juce::SystemStats::getEnvironmentVariable("PATH", {});
    // The bin folder goes first on PATH so the launcher finds this script before any installed
    // xdg-open.
    setenv("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1);

    const juce::File tricky(home.path().getChildFile("a file; touch pwned $(id).pdf"));
    EXPECT_TRUE(vq::jp::Launcher::openFile(tricky));
    const bool recorded = vq::test::waitFor([&] { return record.existsAsFile(); });
    // PATH is put back before any assertion can end the test, so later tests search the usual
    // folders.
    setenv("PATH", path.toRawUTF8(), 1);
    ASSERT_TRUE(recorded) << "the stand-in xdg-open never ran";

    const auto lines = juce::StringArray::fromLines(record.loadFileAsString().trimEnd());
    ASSERT_EQ(lines.size(), 2);
    // A count of 1 shows the whole name, with its spaces, semicolon and $( ), reached xdg-open as
    // one argument, and no file "pwned" shows that no shell ran it.
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], tricky.getFullPathName());
    EXPECT_FALSE(home.path().getChildFile("pwned").exists());
}
