// replace_file against the file system itself: what is on the disk after a write that succeeded or failed at any
// step, read back with the C++ library and lstat, and faults made by the orvane3_io_faults library.
#include "support/IoFaults.h"
#include "support/ScratchFolder.h"

#include "vq/file/ReplaceFile.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using vq::file::MissingFolder;
using vq::file::replace_file;
using vq::file::Result;
using vq::test::IoCall;
using vq::test::readBytes;
using vq::test::ScratchFolder;
using vq::test::writeBytes;

// Draws from a seeded mt19937 and keeps the low 8 bits of each draw, so a failing case repeats
// with the same bytes.
std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// Wraps replace_file for string content; a missing folder makes the call fail unless a test passes
// MissingFolder::create.
Result replace(const std::string& target, const std::string& bytes, MissingFolder missing = MissingFolder::fail)
{
    return replace_file(target, bytes.data(), bytes.size(), missing);
}

mode_t modeOf(const std::string& path)
{
    // Uses lstat, so a link's own mode is returned. A failed lstat is recorded as a test failure,
    // and the zeroed struct then yields mode 0.
    struct stat info
    {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

std::string linkText(const std::string& path)
{
    // readlink does not add a terminator, so its returned length sets the string's size; a failure
    // gives an empty string.
    char text[4096];
    const ssize_t length = ::readlink(path.c_str(), text, sizeof text);
    return length < 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

/** Sets the umask for its lifetime. */
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }
    // Copying is deleted so that the previous mask is restored exactly once.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous;
};

TEST(ReplaceFile, WritesTheWholeNewContentOverWhateverWasThere)
{
    const std::string large = randomBytes(300000, 7);
    // Five previous states (no file, empty, three bytes, 300000 random bytes, one 4096-byte run)
    // are crossed with four new contents, giving 20 cases.
    const std::optional<std::string> previous[] = {std::nullopt, std::string(), std::string("old"), large,
                                                   std::string(4096, 'p')};
    // large.substr(1) is one byte shorter than large, so a replacement over large must not keep
    // the old last byte.
    const std::string next[] = {std::string(), std::string(1, '\0'), std::string("new bytes\n"), large.substr(1)};
    for (const auto& before : previous)
        for (const auto& bytes : next)
        {
            // A before size of -1 in the trace marks the case with no previous file.
            SCOPED_TRACE(testing::Message()
                         << (before ? before->size() : -1) << " bytes before, " << bytes.size() << " after");
            const ScratchFolder folder;
            const std::string target = folder.path("settings.xml");
            if (before)
                writeBytes(target, *before);
            const Result result = replace(target, bytes);
            ASSERT_TRUE(result.ok()) << result.message();
            EXPECT_EQ(result.step(), Result::Step::none);
            EXPECT_TRUE(result.message().empty());
            EXPECT_EQ(readBytes(target), bytes);
            // Only the target is left, so no temporary file survives a successful write.
            EXPECT_EQ(folder.names(), std::set<std::string>{"settings.xml"});
        }
}

TEST(ReplaceFile, KeepsTheTargetsPermissionsAndGivesANewFileTheUsualOnes)
{
    struct Case
    {
        int existing; // -1: no file yet
        mode_t umask;
        mode_t expected;
    };
    // A new file gets 0644 less the umask (022 gives 0644, 077 gives 0600, and 0 still gives 0644,
    // not 0666). An existing file keeps its own mode whatever the umask, including read-only 0444.
    const Case cases[] = {
        {-1, 022, 0644},   {-1, 077, 0600},   {-1, 0, 0644},     {0600, 022, 0600},
        {0640, 077, 0640}, {0755, 022, 0755}, {0444, 022, 0444},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::oct << "existing " << c.existing << ", umask " << c.umask);
        const ScratchFolder folder;
        const std::string target = folder.path("preset.vqp");
        if (c.existing >= 0)
        {
            writeBytes(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        // The umask is set after the old file is made, so it affects only replace.
        const ScopedUmask mask(c.umask);
        ASSERT_TRUE(replace(target, "new").ok());
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        EXPECT_EQ(modeOf(target) & 07777, c.expected);
        EXPECT_TRUE(S_ISREG(modeOf(target)));
    }
}

// The new file's name does not grow with the target's: a name at the 255-byte limit is saved like any other.
TEST(ReplaceFile, SavesANameAtTheLengthLimit)
{
    const ScratchFolder folder;
    // The second pass replaces the first at the same full-length name.
    const std::string name(255, 'n');
    for (const std::string& bytes : {std::string("first"), std::string("second")})
    {
        const Result result = replace(folder.path(name), bytes);
        ASSERT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(readBytes(folder.path(name)), bytes);
        EXPECT_EQ(folder.names(), std::set<std::string>{name});
    }
    // One byte more is over the limit, so the call must fail with ENAMETOOLONG and create nothing.
    const Result tooLong = replace(folder.path(name + "n"), "x");
    EXPECT_EQ(tooLong.error(), ENAMETOOLONG) << tooLong.message();
    EXPECT_EQ(folder.names(), std::set<std::string>{name});
}

// A link (a dotfiles manager's, say) stays a link: the file it ends at is replaced, in its own folder.
TEST(ReplaceFile, WritesThroughLinksAndKeepsThem)
{
    struct Link
    {
        const char* path; // in the scratch folder
        const char* text; // "@" stands for the scratch folder's absolute path
    };
    struct Case
    {
        const char* name;
        std::vector<Link> links;
        const char* finalTarget;
        bool finalExists;
    };
    // A relative link is read from the folder that holds it: sub/hop's ../other/real lands in
    // other/real, and its new lands in sub/new.
    const Case cases[] = {
        {"a relative link beside it", {{"settings", "real"}}, "real", true},
        {"an absolute link into another folder", {{"settings", "@/other/real"}}, "other/real", true},
        {"a chain of relative links, each read from its own folder",
         {{"settings", "sub/hop"}, {"sub/hop", "../other/real"}},
         "other/real",
         true},
        {"a dangling link", {{"settings", "other/new"}}, "other/new", false},
        {"a chain ending in a dangling link", {{"settings", "sub/hop"}, {"sub/hop", "new"}}, "sub/new", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        ASSERT_EQ(::mkdir(folder.path("other").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(folder.path("sub").c_str(), 0755), 0);
        writeBytes(folder.path("other/bystander"), "untouched");
        if (c.finalExists)
            writeBytes(folder.path(c.finalTarget), "old");
        std::vector<std::pair<std::string, std::string>> links;
        for (const Link& link : c.links)
        {
            std::string text = link.text;
            // The @ is swapped for the absolute scratch path, so an absolute link can be built
            // without a fixed location.
            if (text.front() == '@')
                text = folder.path() + text.substr(1);
            ASSERT_EQ(::symlink(text.c_str(), folder.path(link.path).c_str()), 0);
            links.emplace_back(folder.path(link.path), text);
        }

        const Result result = replace(folder.path("settings"), "new");
        ASSERT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(readBytes(folder.path(c.finalTarget)), "new");
        EXPECT_TRUE(S_ISREG(modeOf(folder.path(c.finalTarget))));
        // Each link must still be a link with its original text, so the replacement went through
        // them and not over them.
        for (const auto& [path, text] : links)
        {
            EXPECT_TRUE(S_ISLNK(modeOf(path))) << path;
            EXPECT_EQ(linkText(path), text);
        }
        // A neighbour in the final target's folder must be left as it was.
        EXPECT_EQ(readBytes(folder.path("other/bystander")), "untouched");
        // No new file left in any of the folders.
        for (const std::string& sub : {std::string(), std::string("other"), std::string("sub")})
            for (const std::string& name : folder.names(sub))
                EXPECT_EQ(name.rfind(".vq-", 0), std::string::npos) << sub << "/" << name;
    }
}

TEST(ReplaceFile, RefusesALinkLoopAndCreatesNothing)
{
    // a and b point at each other, so resolving fails with ELOOP at the resolveLink step, before
    // anything is created, and a still reads b.
    const ScratchFolder folder;
    ASSERT_EQ(::symlink("b", folder.path("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", folder.path("b").c_str()), 0);
    const Result result = replace(folder.path("a"), "new");
    EXPECT_EQ(result.step(), Result::Step::resolveLink);
    EXPECT_EQ(result.error(), ELOOP);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(linkText(folder.path("a")), "b");
}

TEST(ReplaceFile, CreatesAMissingFolderOnlyWhenAsked)
{
    const ScopedUmask mask(022);
    const ScratchFolder folder;
    const std::string target = folder.path("one/two/preset.vqp");

    // Without MissingFolder::create, the missing one/two is reported by its path together with the
    // errno text, and nothing is made.
    const Result refused = replace(target, "x");
    EXPECT_EQ(refused.step(), Result::Step::openFolder);
    EXPECT_EQ(refused.error(), ENOENT);
    EXPECT_EQ(refused.path(), folder.path("one/two"));
    EXPECT_EQ(refused.message(), "could not open the folder " + folder.path("one/two") + ": No such file or directory");
    EXPECT_TRUE(folder.names().empty());

    // With create, both missing levels are made; under umask 022 they come out 0755.
    const Result created = replace(target, "x", MissingFolder::create);
    ASSERT_TRUE(created.ok()) << created.message();
    EXPECT_EQ(readBytes(target), "x");
    for (const char* sub : {"one", "one/two"})
        EXPECT_EQ(modeOf(folder.path(sub)) & 07777, 0755u) << sub;

    // A file where a folder should be.
    writeBytes(folder.path("plain"), "in the way");
    // The regular file plain sits where a folder is needed, so the call fails with ENOTDIR and
    // plain keeps its bytes.
    const Result blocked = replace(folder.path("plain/sub/preset.vqp"), "x", MissingFolder::create);
    EXPECT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error(), ENOTDIR) << blocked.message();
    EXPECT_EQ(readBytes(folder.path("plain")), "in the way");
}

TEST(ReplaceFile, LeavesAloneWhatIsNotARegularFile)
{
    struct Case
    {
        const char* name;
        bool (*make)(const std::string& path);
        mode_t kind;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }, S_IFDIR},
        // Opening a FIFO to write would wait for a reader: it is never opened.
        {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }, S_IFIFO},
        {"a socket",
         [](const std::string& path) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path is a fixed array that was zeroed above; a path that leaves no room for a
             // terminator cannot be bound, so the case is reported as not made.
             if (path.size() >= sizeof address.sun_path)
                 return false;
             path.copy(address.sun_path, path.size());
             // Binding creates the socket file, and closing the descriptor leaves that file in
             // place.
             const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         },
         S_IFSOCK},
        {"a device (needs the right to make one)",
         [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; }, S_IFCHR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        const std::string target = folder.path("t");
        // A kind the process cannot make, such as a device without the privilege, is printed and
        // skipped rather than failed.
        if (!c.make(target))
        {
            std::cout << "not made here (" << std::strerror(errno) << "): " << c.name << "\n";
            continue;
        }
        const Result result = replace(target, "new");
        EXPECT_EQ(result.step(), Result::Step::checkTarget);
        EXPECT_NE(result.message().find(" not a regular file"), std::string::npos) << result.message();
        // The entry keeps its kind, and no temporary name is left beside it.
        EXPECT_EQ(modeOf(target) & S_IFMT, c.kind);
        EXPECT_EQ(folder.names(), std::set<std::string>{"t"});
        // Through a link too.
        ASSERT_EQ(::symlink("t", folder.path("link").c_str()), 0);
        // The same refusal happens when the call reaches the entry through a link.
        EXPECT_EQ(replace(folder.path("link"), "new").step(), Result::Step::checkTarget);
        EXPECT_EQ(modeOf(target) & S_IFMT, c.kind);
    }
}

// Several writers of the same file (two instances saving their settings): each rename puts a whole file in place.
TEST(ReplaceFile, ConcurrentWritersEachLeaveAWholeFile)
{
    constexpr int writers = 6;
    constexpr int writesEach = 40;
    const ScratchFolder folder;
    const std::string target = folder.path("shared.settings");
    std::vector<std::string> contents;
    for (int w = 0; w < writers; ++w)
        contents.push_back(std::string(1000 + 3000 * w, static_cast<char>('a' + w)));

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < writesEach; ++i)
                if (!replace(target, contents[static_cast<std::size_t>(w)]).ok())
                    ++failures;
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    const auto final = readBytes(target);
    ASSERT_TRUE(final);
    // The final file must equal exactly one writer's whole content.
    EXPECT_NE(std::find(contents.begin(), contents.end(), *final), contents.end()) << final->size() << " bytes";
    EXPECT_EQ(folder.names(), std::set<std::string>{"shared.settings"});
}

// A full disk at any byte of the new file: the previous file stays byte for byte, the new one is removed, and the
// result says where and why.
TEST(ReplaceFileFaults, DiskFullAtEveryByteOffsetKeepsThePreviousFile)
{
    // The 2500 new bytes are written over an 1800-byte previous file, and then as a new file, with
    // writes failing with ENOSPC from each offset 0 to 2499 in turn.
    const std::string next = randomBytes(2500, 11);
    for (const bool hadFile : {true, false})
    {
        SCOPED_TRACE(hadFile ? "over a previous file" : "a new file");
        const ScratchFolder folder;
        const std::string target = folder.path("preset.vqp");
        const std::string previous = randomBytes(1800, 3);
        if (hadFile)
            writeBytes(target, previous);
        for (std::uint64_t offset = 0; offset < next.size(); ++offset)
        {
            Result result;
            {
                // The fault is scoped so it is disarmed before the result and the folder are read
                // back.
                const vq::test::ScopedIoFault fault({IoCall::write, ENOSPC, offset, folder.path()});
                result = replace(target, next);
                ASSERT_GE(vq::test::ioFaultHits(), 1u);
            }
            ASSERT_FALSE(result.ok()) << "offset " << offset;
            ASSERT_EQ(result.step(), Result::Step::write) << "offset " << offset << ": " << result.message();
            ASSERT_EQ(result.error(), ENOSPC);
            ASSERT_EQ(result.reason(), "No space left on device");
            // The message names the temporary file, whose name starts with .vq- in the target's
            // folder.
            ASSERT_EQ(result.message().rfind("could not write " + folder.path() + "/.vq-", 0), 0u) << result.message();
            if (hadFile)
            {
                ASSERT_EQ(readBytes(target), previous) << "offset " << offset;
            }
            // After a failed write, the temporary file is removed whatever the offset.
            ASSERT_EQ(folder.names(), hadFile ? std::set<std::string>{"preset.vqp"} : std::set<std::string>{})
                << "offset " << offset;
        }
        // Room for the whole file: it is written.
        const vq::test::ScopedIoFault fault({IoCall::write, ENOSPC, next.size(), folder.path()});
        // With the limit at 2500, exactly the file's size, the whole file fits and the replacement
        // succeeds.
        ASSERT_TRUE(replace(target, next).ok());
        EXPECT_EQ(readBytes(target), next);
    }
}

// Writes that take only part of what they are given (a signal, a pipe-like file system) are continued.
TEST(ReplaceFileFaults, ShortWritesStillWriteEveryByte)
{
    const std::string next = randomBytes(20000, 5);
    for (const std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(4095)})
    {
        SCOPED_TRACE(chunk);
        const ScratchFolder folder;
        const std::string target = folder.path("preset.vqp");
        // An error of 0 with the chunk size in the fifth field cuts each write to that many bytes
        // without failing it, so replace must keep writing until all 20000 bytes are out.
        const vq::test::ScopedIoFault fault({IoCall::write, 0, 0, folder.path(), chunk});
        const Result result = replace(target, next);
        ASSERT_TRUE(result.ok()) << result.message();
        EXPECT_GT(vq::test::ioFaultHits(), 0u);
        EXPECT_EQ(readBytes(target), next);
    }
}

TEST(ReplaceFileFaults, EveryFailingStepKeepsThePreviousFileAndSaysWhy)
{
    struct Case
    {
        IoCall call;
        int error;
        std::uint64_t after;
        Result::Step step;
        const char* reason;
    };
    // Each case fails one step: creating the temporary file, its fsync, its close, or the rename.
    // Because after is 0, the first matching call fails.
    const Case cases[] = {
        {IoCall::createFile, EDQUOT, 0, Result::Step::createTemporary, "Disk quota exceeded"},
        {IoCall::fsync, EIO, 0, Result::Step::syncFile, "Input/output error"},
        {IoCall::close, EIO, 0, Result::Step::close, "Input/output error"},
        {IoCall::rename, EXDEV, 0, Result::Step::rename, "Invalid cross-device link"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Result::describe(c.step));
        const ScratchFolder folder;
        const std::string target = folder.path("preset.vqp");
        writeBytes(target, "previous");
        Result result;
        {
            const vq::test::ScopedIoFault fault({c.call, c.error, c.after, folder.path()});
            result = replace(target, "next");
            EXPECT_GE(vq::test::ioFaultHits(), 1u);
        }
        EXPECT_EQ(result.step(), c.step) << result.message();
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(result.reason(), c.reason);
        // The message carries the same error text that reason returns.
        EXPECT_NE(result.message().find(c.reason), std::string::npos);
        EXPECT_EQ(readBytes(target), "previous");
        EXPECT_EQ(folder.names(), std::set<std::string>{"preset.vqp"});
    }

    // The folder's flush comes after the rename: the new bytes are in place, and the result says they may not
    // survive a crash.
    const ScratchFolder folder;
    const std::string target = folder.path("preset.vqp");
    writeBytes(target, "previous");
    // An after of 1 lets the file's fsync through and fails the next one, the folder's, which runs
    // after the rename.
    const vq::test::ScopedIoFault fault({IoCall::fsync, EIO, 1, folder.path()});
    const Result result = replace(target, "next");
    EXPECT_EQ(result.step(), Result::Step::syncFolder);
    // The failure is reported against the folder, not the target file.
    EXPECT_EQ(result.path(), folder.path());
    EXPECT_EQ(readBytes(target), "next");
    EXPECT_EQ(folder.names(), std::set<std::string>{"preset.vqp"});
}

} // namespace
