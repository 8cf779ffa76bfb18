// set_aside on real folders: which name a damaged file gets next to the ones kept before, how many are kept, and
// that concurrent set-asides lose nothing.
#include "support/IoFaults.h"
#include "support/ScratchFolder.h"

#include "vq/file/RenameWithoutReplacing.h"
#include "vq/file/SetAside.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

using vq::file::set_aside;
using vq::test::readBytes;
using vq::test::ScratchFolder;
using vq::test::writeBytes;

// Each case sets up a fresh folder holding the listed names and a damaged x.settings, then sets it
// aside. The case then checks the kept path, that the bytes moved intact, and that the folder now
// holds exactly the listed names plus the new one. So x.settings itself is gone and nothing else
// was added or removed.
TEST(SetAside, TakesTheNumberAfterTheHighestInUse)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> present; // names in the folder besides "x.settings"
        const char* expected;
    };
    // In "names that are not ours do not count", a leading zero, a non-digit, an empty or negative
    // number, another tag or base name, a 19-digit number and 0 are all ignored, so numbering
    // starts at 1. When 999999999999999999 is in use, the next number is not taken; the lowest
    // free one, 3, is.
    const Case cases[] = {
        {"none kept yet", {}, "x.settings.damaged-1"},
        {"after one", {"x.settings.damaged-1"}, "x.settings.damaged-2"},
        {"gaps are not filled",
         {"x.settings.damaged-1", "x.settings.damaged-2", "x.settings.damaged-5"},
         "x.settings.damaged-6"},
        {"after the highest, not the first free", {"x.settings.damaged-3"}, "x.settings.damaged-4"},
        {"beyond a thousand", {"x.settings.damaged-1234"}, "x.settings.damaged-1235"},
        {"names that are not ours do not count",
         {"x.settings.damaged-07", "x.settings.damaged-1a", "x.settings.damaged-", "x.settings.damaged--2",
          "x.settings.other-9", "y.settings.damaged-4", "x.settings.damaged-1000000000000000000",
          "x.settings.damaged-0"},
         "x.settings.damaged-1"},
        {"the highest number: the lowest free one",
         {"x.settings.damaged-999999999999999999", "x.settings.damaged-1", "x.settings.damaged-2"},
         "x.settings.damaged-3"},
        {"a folder or a link holds its number",
         {"x.settings.damaged-8/", "x.settings.damaged-9@"},
         "x.settings.damaged-10"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        std::set<std::string> expectedNames{c.expected};
        // The name is copied so that a trailing '/' (make a folder) or '@' (make a link to
        // "nowhere") can be stripped. The bare name is what the folder will then list.
        for (std::string name : c.present)
        {
            if (name.back() == '/')
            {
                name.pop_back();
                ASSERT_EQ(::mkdir(folder.path(name).c_str(), 0755), 0);
            }
            else if (name.back() == '@')
            {
                name.pop_back();
                ASSERT_EQ(::symlink("nowhere", folder.path(name).c_str()), 0);
            }
            else
                writeBytes(folder.path(name), "kept before");
            expectedNames.insert(name);
        }
        // Written last, so the damaged file is the only entry without a numbered tag.
        writeBytes(folder.path("x.settings"), "damaged bytes");

        const vq::file::PathResult kept = set_aside(folder.path("x.settings"));
        ASSERT_TRUE(kept.result.ok()) << kept.result.message();
        EXPECT_EQ(kept.path, folder.path(c.expected));
        EXPECT_EQ(readBytes(kept.path), "damaged bytes");
        EXPECT_EQ(folder.names(), expectedNames);
    }
}

// The link itself is moved under the given tag, and its target stays as it was. A second call on
// the now-empty path fails with ENOENT and an empty path. A path in a missing folder fails at the
// listFolder step, before any move is tried.
TEST(SetAside, MovesTheEntryItselfUnderTheTagGiven)
{
    const ScratchFolder folder;
    writeBytes(folder.path("real"), "real bytes");
    ASSERT_EQ(::symlink("real", folder.path("preset.vqp").c_str()), 0);
    const vq::file::PathResult kept = set_aside(folder.path("preset.vqp"), "unreadable");
    ASSERT_TRUE(kept.result.ok()) << kept.result.message();
    EXPECT_EQ(kept.path, folder.path("preset.vqp.unreadable-1"));
    struct stat info
    {};
    ASSERT_EQ(::lstat(kept.path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readBytes(folder.path("real")), "real bytes");

    const vq::file::PathResult missing = set_aside(folder.path("preset.vqp"));
    EXPECT_FALSE(missing.result.ok());
    EXPECT_EQ(missing.result.error(), ENOENT);
    EXPECT_TRUE(missing.path.empty());
    const vq::file::PathResult noFolder = set_aside(folder.path("no folder/x"));
    EXPECT_EQ(noFolder.result.step(), vq::file::Result::Step::listFolder);
    EXPECT_EQ(noFolder.result.error(), ENOENT);
}

// Another process may take the chosen name between the reading of the folder and the move (the move then finds it
// taken): the folder is read again and the move tried again.
TEST(SetAside, TriesAgainWhenTheChosenNameWasTaken)
{
    const ScratchFolder folder;
    writeBytes(folder.path("x.damaged-4"), "kept before");
    writeBytes(folder.path("x"), "damaged");
    {
        // The injected EEXIST hits three times, and the move then goes through. Nothing really
        // took x.damaged-5, so each reread of the folder chooses 5 again.
        const vq::test::ScopedIoFault taken({vq::test::IoCall::renameNoReplace, EEXIST, 0, folder.path(), 0, 3});
        const vq::file::PathResult kept = set_aside(folder.path("x"));
        ASSERT_TRUE(kept.result.ok()) << kept.result.message();
        EXPECT_EQ(vq::test::ioFaultHits(), 3u);
        EXPECT_EQ(kept.path, folder.path("x.damaged-5"));
        EXPECT_EQ(readBytes(kept.path), "damaged");
    }
    // A name that stays taken ends the search with the error.
    writeBytes(folder.path("x"), "damaged again");
    const vq::test::ScopedIoFault takenAlways({vq::test::IoCall::renameNoReplace, EEXIST, 0, folder.path()});
    const vq::file::PathResult refused = set_aside(folder.path("x"));
    EXPECT_EQ(refused.result.error(), EEXIST);
    EXPECT_TRUE(refused.path.empty());
    // The refused file stays where it was, with its bytes unchanged.
    EXPECT_EQ(readBytes(folder.path("x")), "damaged again");
}

// At most 1000 are kept: the oldest (lowest numbers) go first; what cannot be removed stays and counts.
TEST(SetAside, KeepsTheNewestThousand)
{
    struct Case
    {
        const char* name;
        // When true, number 1 is a folder, so it cannot be removed like the files.
        bool folderAtOne;
        std::set<std::uint64_t> gone;
    };
    const Case cases[] = {
        {"the lowest goes", false, {1}},
        {"a folder at the lowest stays, the next goes", true, {2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        // Fills numbers 1 to 1000, so the new entry becomes 1001 and the total goes one over the
        // limit.
        for (int n = 1; n <= 1000; ++n)
        {
            const std::string name = folder.path("x.damaged-" + std::to_string(n));
            if (n == 1 && c.folderAtOne)
                ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
            else
                writeBytes(name, std::to_string(n));
        }
        writeBytes(folder.path("x"), "newest");
        const vq::file::PathResult kept = set_aside(folder.path("x"));
        ASSERT_TRUE(kept.result.ok()) << kept.result.message();
        EXPECT_EQ(kept.path, folder.path("x.damaged-1001"));
        EXPECT_EQ(readBytes(kept.path), "newest");

        const std::set<std::string> names = folder.names();
        // Since x was moved, only numbered entries remain, and exactly 1000 of them. Each number
        // from 1 to 1001 must be present unless it is listed as gone.
        EXPECT_EQ(names.size(), 1000u);
        for (int n = 1; n <= 1001; ++n)
            EXPECT_EQ(names.count("x.damaged-" + std::to_string(n)), c.gone.count(n) != 0 ? 0u : 1u) << n;
    }
}

// Instances that set aside whatever is at one path at the same time: each file is kept exactly once, under a
// number of its own.
TEST(SetAside, ConcurrentSetAsidesKeepEveryFile)
{
    // Six threads place 25 files each, 150 in all, at one shared path.
    constexpr int threadCount = 6;
    constexpr int filesEach = 25;
    const ScratchFolder folder;
    const std::string path = folder.path("shared.settings");
    std::atomic<int> keptCount{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < filesEach; ++i)
            {
                // Put a file of our own at the path once it is free, then set aside whatever is there.
                const std::string mine = folder.path("new " + std::to_string(t) + " " + std::to_string(i));
                writeBytes(mine, std::to_string(t) + "/" + std::to_string(i));
                // rename_without_replacing fails while another file still sits at the path, so
                // each thread waits until the previous file there has been set aside.
                while (!vq::file::rename_without_replacing(mine, path).ok())
                    std::this_thread::yield();
                const vq::file::PathResult kept = set_aside(path);
                if (kept.result.ok())
                    ++keptCount;
                else if (kept.result.error() != ENOENT) // another thread moved it first
                    ADD_FAILURE() << kept.result.message();
            }
        });
    for (auto& thread : threads)
        thread.join();

    // 150 successes mean each placed file was moved by some call.
    EXPECT_EQ(keptCount.load(), threadCount * filesEach);
    std::map<std::string, int> contents;
    // Numbers 1 to 150 must all exist, so the concurrent calls left no gap.
    for (int n = 1; n <= threadCount * filesEach; ++n)
    {
        const auto bytes = readBytes(folder.path("shared.settings.damaged-" + std::to_string(n)));
        ASSERT_TRUE(bytes) << n;
        ++contents[*bytes];
    }
    // 150 distinct contents mean no file was kept twice and none was lost. The names count then
    // shows that no placed file or shared.settings is left behind.
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(threadCount * filesEach));
    EXPECT_EQ(folder.names().size(), static_cast<std::size_t>(threadCount * filesEach));
}

} // namespace
