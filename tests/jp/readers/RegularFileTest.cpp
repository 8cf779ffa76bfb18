// The bounded file reader on what a user's folder may hold in place of a file: a FIFO is refused without
// blocking, also one swapped in between the reader's check and its open; devices, folders and symbolic-link loops
// are refused, the size limit is exact, and each refusal says which.
#include "jp/readers/RegularFile.h"
#include "support/BoundedWait.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

using vq::jp::ReadProblem;
using vq::jp::RegularFile;
using Check = ReadProblem::Check;

TEST(RegularFile, ReadsARegularFileUpToItsLimit)
{
    const vq::test::ScopedHome home;
    const auto file = home.path().getChildFile("file");
    juce::MemoryBlock content(1000);
    juce::Random(5).fillBitsRandomly(content.getData(), content.getSize());
    ASSERT_TRUE(file.replaceWithData(content.getData(), content.getSize()));
    auto contents = RegularFile::read(file, 1000);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(*contents, content);
    contents = RegularFile::read(file, 999);
    EXPECT_FALSE(contents.has_value());
    EXPECT_EQ(contents.problem().check(), Check::size);
    EXPECT_EQ(contents.problem().describe(), "larger than 999 bytes");
    // Through a symbolic link to it.
    const auto link = home.path().getChildFile("link");
    ASSERT_EQ(::symlink(file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    contents = RegularFile::read(link, 1000);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(*contents, content);
    const auto empty = home.path().getChildFile("empty");
    ASSERT_TRUE(empty.create());
    contents = RegularFile::read(empty, 0);
    ASSERT_TRUE(contents.has_value());
    EXPECT_TRUE(contents->isEmpty());
}

TEST(RegularFile, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    const vq::test::ScopedHome home;
    const auto fifo = home.path().getChildFile("fifo");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto loop = home.path().getChildFile("loop");
    ASSERT_EQ(::symlink(loop.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()), 0);
    const auto folder = home.path().getChildFile("folder");
    ASSERT_TRUE(folder.createDirectory());
    struct Case
    {
        const char* what;
        juce::File file;
        Check check;
        const char* problem;
    };
    const Case cases[] = {{"a FIFO nobody writes", fifo, Check::file, "not a regular file"},
                          {"a device that never ends", juce::File("/dev/zero"), Check::file, "not a regular file"},
                          {"a folder", folder, Check::file, "not a regular file"},
                          {"a symbolic-link loop", loop, Check::file, "unreadable"},
                          {"nothing", home.path().getChildFile("none"), Check::missing, "missing"}};
    for (const auto& c : cases)
    {
        vq::jp::ReadResult<juce::MemoryBlock> contents{ReadProblem(Check::content, "not read")};
        // A reader that blocked on the FIFO would never come back: the test fails after a while instead.
        vq::test::finishWithin(std::chrono::seconds(60), [&] { contents = RegularFile::read(c.file, 100); });
        EXPECT_FALSE(contents.has_value()) << c.what;
        EXPECT_EQ(contents.problem().check(), c.check) << c.what;
        EXPECT_EQ(contents.problem().describe(), c.problem) << c.what;
    }
}

// The check before the open cannot see what is there at the open: another thread swaps a FIFO and a regular file
// back and forth under the path while it is read again and again, so that some reads find the file at the check
// and the FIFO at the open. Each read answers at once, the file's bytes or "not a regular file"; an open that
// waited for a writer would hold the reads up until the bound fails the test.
TEST(RegularFile, AFifoSwappedInAfterTheCheckIsRefusedWithoutWaiting)
{
    const vq::test::ScopedHome home;
    const auto path = home.path().getChildFile("settings");
    const auto other = home.path().getChildFile("other");
    ASSERT_TRUE(path.replaceWithText("bytes"));
    ASSERT_EQ(::mkfifo(other.getFullPathName().toRawUTF8(), 0600), 0);
    const std::string a = path.getFullPathName().toStdString(), b = other.getFullPathName().toStdString();
    ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0) << "the swap this needs";

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    int read = 0, refused = 0, otherAnswers = 0;
    vq::test::finishWithin(std::chrono::seconds(30), [&] {
        for (int i = 0; i < 20000; ++i)
        {
            const auto contents = RegularFile::read(path, 100);
            if (contents.has_value())
                read += *contents == juce::MemoryBlock("bytes", 5) ? 1 : 0;
            else if (contents.problem().describe() == "not a regular file")
                ++refused;
            else
                ++otherAnswers;
        }
    });
    stop = true;
    swapper.join();
    EXPECT_EQ(read + refused, 20000) << otherAnswers << " other answers";
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}
