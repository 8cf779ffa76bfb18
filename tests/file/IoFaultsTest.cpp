// The fault library the file tests rely on: a fault hits only what it is armed for, at the byte or call it names,
// in this process and, preloaded, in another program (coreutils' dd stands for a Standalone or a host).
#include "support/IoFaults.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using vq::test::IoCall;
using vq::test::readBytes;
using vq::test::ScopedIoFault;
using vq::test::ScratchFolder;

int openForWriting(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

TEST(IoFaults, AWriteFaultCutsTheFileAtItsOffsetOnlyUnderItsFolder)
{
    const ScratchFolder folder;
    const ScratchFolder other;
    const std::string bytes(100, 'b');
    const ScopedIoFault fault({IoCall::write, ENOSPC, 150, folder.path()});

    const int inside = openForWriting(folder.path("f"));
    const int outside = openForWriting(other.path("f"));
    ASSERT_GE(inside, 0);
    ASSERT_GE(outside, 0);
    EXPECT_EQ(::write(inside, bytes.data(), bytes.size()), 100);
    EXPECT_EQ(::write(outside, bytes.data(), bytes.size()), 100);
    // The write that crosses the offset is cut short there, as on a full disk; the next one fails.
    EXPECT_EQ(::write(inside, bytes.data(), bytes.size()), 50);
    errno = 0;
    EXPECT_EQ(::write(inside, bytes.data(), bytes.size()), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(::write(outside, bytes.data(), bytes.size()), 100);
    EXPECT_EQ(vq::test::ioFaultHits(), 2u);
    ::close(inside);
    ::close(outside);
    EXPECT_EQ(readBytes(folder.path("f"))->size(), 150u);
    EXPECT_EQ(readBytes(other.path("f"))->size(), 200u);
}

TEST(IoFaults, ACallFaultLetsTheGivenNumberOfCallsThrough)
{
    const ScratchFolder folder;
    const int fd = openForWriting(folder.path("f"));
    ASSERT_GE(fd, 0);
    {
        const ScopedIoFault fault({IoCall::fsync, EIO, 2, folder.path()});
        EXPECT_EQ(::fsync(fd), 0);
        EXPECT_EQ(::fdatasync(fd), 0);
        EXPECT_EQ(::fsync(fd), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(vq::test::ioFaultHits(), 1u);
    }
    // Disarmed: everything goes through.
    EXPECT_EQ(::fsync(fd), 0);
    {
        const ScopedIoFault fault({IoCall::rename, EXDEV, 0, folder.path()});
        EXPECT_EQ(::rename(folder.path("f").c_str(), folder.path("g").c_str()), -1);
        EXPECT_EQ(errno, EXDEV);
        EXPECT_EQ(::renameat2(AT_FDCWD, folder.path("f").c_str(), AT_FDCWD, folder.path("g").c_str(), RENAME_NOREPLACE),
                  0)
            << "RENAME_NOREPLACE has a fault of its own";
    }
    {
        // Two failures, then calls go through again.
        const ScopedIoFault fault({IoCall::fsync, EIO, 1, folder.path(), 0, 2});
        EXPECT_EQ(::fsync(fd), 0);
        EXPECT_EQ(::fsync(fd), -1);
        EXPECT_EQ(::fsync(fd), -1);
        EXPECT_EQ(::fsync(fd), 0);
        EXPECT_EQ(vq::test::ioFaultHits(), 2u);
    }
    {
        const ScopedIoFault fault({IoCall::close, EIO, 0, folder.path()});
        EXPECT_EQ(::close(fd), -1);
        EXPECT_EQ(errno, EIO);
    }
    // Closed all the same, as Linux does.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

// Preloaded into another program with the fault in its environment, as a Standalone's or a host's test would do.
TEST(IoFaults, APreloadedLibraryArmsTheFaultInAnotherProgram)
{
    const std::string library = vq::test::ioFaultLibrary();
    ASSERT_FALSE(library.empty());
    if (::access("/bin/dd", X_OK) != 0)
        GTEST_SKIP() << "no /bin/dd here";
    const ScratchFolder folder;
    const std::string out = folder.path("out");

    const auto runDd = [&](const std::string& faultEntry) {
        const std::string preload = "LD_PRELOAD=" + library;
        std::vector<std::string> environment = {preload, "PATH=/usr/bin:/bin", "LC_ALL=C"};
        if (!faultEntry.empty())
            environment.push_back(faultEntry);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string of = "of=" + out;
        std::vector<std::string> arguments = {"dd", "if=/dev/zero", of, "bs=1000", "count=3"};
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, folder.path("stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = -1;
        const int spawned = ::posix_spawn(&child, "/bin/dd", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        int status = -1;
        if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    };

    EXPECT_NE(runDd(vq::test::ioFaultEnvironment({IoCall::write, ENOSPC, 1500, folder.path()})), 0);
    EXPECT_EQ(readBytes(out)->size(), 1500u);
    EXPECT_NE(readBytes(folder.path("stderr"))->find("No space left on device"), std::string::npos)
        << *readBytes(folder.path("stderr"));

    EXPECT_EQ(runDd(""), 0);
    EXPECT_EQ(readBytes(out)->size(), 3000u);
}

} // namespace
