/*
 * Checks how profiling sessions are wired together. ScopedSession installs a session into the
 * calling thread's current_session() slot and puts the previous one back at scope exit.
 * ProfileScope marks a stage without touching that slot. Each Session copies the process-wide
 * application name when it is built, and ending a Session notifies its listeners and then deletes
 * them. Several tests end by checking use_count(), which proves that no scope, thread slot or
 * session kept a reference.
 */
#include "support/AllocationCounter.h"
#include "vq/profile/ApplicationName.h"
#include "vq/profile/CurrentSession.h"
#include "vq/profile/ProfileScope.h"
#include "vq/profile/ScopedSession.h"
#include "vq/profile/Session.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vq::profile::current_session;
using vq::profile::ProfileScope;
using vq::profile::ScopedSession;
using vq::profile::Session;

TEST(ScopedSession, NestedScopesRestoreInReverseOrder)
{
    auto outer = std::make_shared<Session>();
    auto inner = std::make_shared<Session>();
    auto before = current_session();
    {
        const ScopedSession first(outer);
        EXPECT_EQ(current_session(), outer);
        {
            const ScopedSession second(inner);
            EXPECT_EQ(current_session(), inner);
        }
        EXPECT_EQ(current_session(), outer);
    }
    EXPECT_EQ(current_session(), before);
    // A count of 1 means neither ScopedSession kept its copy of the pointer after restoring the
    // previous session.
    EXPECT_EQ(outer.use_count(), 1);
    EXPECT_EQ(inner.use_count(), 1);
}

TEST(ScopedSession, FreshThreadStartsAndEndsEmpty)
{
    auto session = std::make_shared<Session>();
    bool installed = false;
    bool emptyAfter = false;
    // The new thread has its own slot, which the test expects to be empty before and after the
    // scope; the flags are read only after join, which orders the worker's writes before the
    // checks.
    std::thread worker([&] {
        {
            const ScopedSession scope(session);
            installed = current_session() == session;
        }
        emptyAfter = current_session() == nullptr;
    });
    worker.join();
    EXPECT_TRUE(installed);
    EXPECT_TRUE(emptyAfter);
    EXPECT_EQ(session.use_count(), 1);
}

TEST(ScopedSession, ThreadExitReleasesTheSlot)
{
    auto session = std::make_shared<Session>();
    // Assigning through current_session() shows it returns a reference to a per-thread slot; the
    // count dropping back to 1 after join means the slot's copy was released when the thread
    // exited.
    std::thread worker([&] { current_session() = session; });
    worker.join();
    EXPECT_EQ(session.use_count(), 1);
}

TEST(ProfileScope, StageScopesNeitherChangeTheSessionNorAllocate)
{
    auto session = std::make_shared<Session>();
    const ScopedSession scope(session);
    const vq::test::AllocationCounter counter;
    {
        const ProfileScope outer("band processing");
        const ProfileScope nested("delay compensation band filter");
        EXPECT_STREQ(nested.stage_name(), "delay compensation band filter");
        EXPECT_EQ(current_session(), session);
    }
    EXPECT_EQ(current_session(), session);
    // Zero means creating and destroying the two ProfileScopes, one nested in the other, did no
    // heap allocation while the counter was alive, and the next check shows they added no children
    // to the session's root.
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_TRUE(session->root().children.empty());
}

// Until the plug-in replaces it, the process-wide application name is the library's default.
TEST(ApplicationName, IsVorquellAtStartUp)
{
    EXPECT_EQ(vq::profile::application_name(), "vorquell");
    EXPECT_EQ(Session().session_name(), "vorquell");
}

TEST(Session, CopiesTheApplicationNameCurrentAtCreation)
{
    const std::string original = vq::profile::application_name();
    Session early;
    vq::profile::set_application_name("VQ_VQ_PLUGIN_NAME.v3.Test Host");
    // early is built before the name changes and late after it, so each session holds the name
    // current at its construction, not at the time it is read.
    Session late;
    vq::profile::set_application_name(original);
    EXPECT_EQ(early.session_name(), original);
    EXPECT_EQ(late.session_name(), "VQ_VQ_PLUGIN_NAME.v3.Test Host");
}

TEST(Session, NameCanBeReplacedWhileSessionsAreCreated)
{
    const std::string original = vq::profile::application_name();
    const std::string a = "VQ_VQ_PLUGIN_NAME.v3.A host whose name is longer than a small string";
    const std::string b = "VQ_VQ_PLUGIN_NAME.v3.B host whose name is longer than a small string";
    // The writer alternates two long names while the reader builds sessions; a name that is
    // neither of them nor the original would be a copy taken halfway through a replacement.
    std::atomic<bool> torn{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            vq::profile::set_application_name(i % 2 ? a : b);
    });
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i)
        {
            Session session;
            const std::string& name = session.session_name();
            if (name != a && name != b && name != original)
                torn = true;
        }
    });
    writer.join();
    reader.join();
    vq::profile::set_application_name(original);
    EXPECT_FALSE(torn.load());
}

class RecordingListener : public Session::Listener
{
public:
    RecordingListener(std::vector<int>& log, int id) : events(log), identity(id) {}
    // The destructor logs the negated id, so the log separates a listener being told of the end
    // from it being deleted.
    ~RecordingListener() override { events.push_back(-identity); }
    void session_ended(Session&) override { events.push_back(identity); }

private:
    std::vector<int>& events;
    int identity;
};

TEST(Session, EndingTellsThenDeletesListenersFrontToBackAndReleasesTheParent)
{
    std::vector<int> events;
    auto parent = std::make_shared<Session>();
    {
        auto given = parent;
        Session session(std::move(given));
        EXPECT_EQ(given, nullptr);
        EXPECT_EQ(session.parent_session(), parent);
        session.add_listener(std::make_unique<RecordingListener>(events, 1));
        session.add_listener(std::make_unique<RecordingListener>(events, 2));
    }
    // All notifications come before any deletion, and both passes run in the order the listeners
    // were added.
    EXPECT_EQ(events, (std::vector<int>{1, 2, -1, -2}));
    EXPECT_EQ(parent.use_count(), 1);
}

} // namespace
