// The bounded file reader on what a user's folder may hold in place of a file: a FIFO is refused without
// blocking, devices, folders and symbolic-link loops are refused, the size limit is exact.
#include "jp/readers/RegularFile.h"
#include "support/plugin/ScopedHome.h"
#include "support/BoundedWait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using vq::jp::RegularFile;
using Status = RegularFile::Status;

TEST(RegularFile, ReadsARegularFileUpToItsLimit)
{
    const vq::test::ScopedHome home;
    const auto file = home.path().getChildFile("file");
    juce::MemoryBlock content(1000);
    juce::Random(5).fillBitsRandomly(content.getData(), content.getSize());
    ASSERT_TRUE(file.replaceWithData(content.getData(), content.getSize()));
    auto contents = RegularFile::read(file, 1000);
    EXPECT_EQ(contents.status, Status::read);
    EXPECT_EQ(contents.bytes, content);
    contents = RegularFile::read(file, 999);
    EXPECT_EQ(contents.status, Status::tooLarge);
    EXPECT_TRUE(contents.bytes.isEmpty());
    // Through a symbolic link to it.
    const auto link = home.path().getChildFile("link");
    ASSERT_EQ(::symlink(file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    contents = RegularFile::read(link, 1000);
    EXPECT_EQ(contents.status, Status::read);
    EXPECT_EQ(contents.bytes, content);
    const auto empty = home.path().getChildFile("empty");
    ASSERT_TRUE(empty.create());
    contents = RegularFile::read(empty, 0);
    EXPECT_EQ(contents.status, Status::read);
    EXPECT_TRUE(contents.bytes.isEmpty());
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
        Status status;
    };
    const Case cases[] = {{"a FIFO nobody writes", fifo, Status::notRegular},
                          {"a device that never ends", juce::File("/dev/zero"), Status::notRegular},
                          {"a folder", folder, Status::notRegular},
                          {"a symbolic-link loop", loop, Status::unreadable},
                          {"nothing", home.path().getChildFile("none"), Status::missing}};
    for (const auto& c : cases)
    {
        RegularFile::Contents contents;
        // A reader that blocked on the FIFO would never come back: the test fails after a while instead.
        vq::test::finishWithin(std::chrono::seconds(60), [&] { contents = RegularFile::read(c.file, 100); });
        EXPECT_EQ(contents.status, c.status) << c.what;
        EXPECT_TRUE(contents.bytes.isEmpty()) << c.what;
    }
}
