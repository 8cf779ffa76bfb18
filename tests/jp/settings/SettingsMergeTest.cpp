// Several instances over one settings file, in one process, on several threads and in several processes: each
// save writes only the keys its instance changed into the file as it is on disk then, under the folder's lock, so
// no instance undoes another's change, and each instance takes the others' changes in at its save. A lock held
// longer than a save may wait is reported, and the change is saved once the lock is free.
#include "jp/settings/FolderLock.h"
#include "jp/settings/SettingsClient.h"
#include "jp/settings/SettingsFile.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

using vq::jp::FolderLock;
using vq::jp::SettingsClient;
using vq::jp::SettingsFile;

namespace {

juce::File allUsersFile(const vq::test::ScopedHome& home)
{
    return home.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings");
}

juce::String keyOf(int instance)
{
    return "key " + juce::String(instance);
}

} // namespace

TEST(SettingsMerge, InstancesInOneProcessKeepEachOthersChanges)
{
    const vq::test::ScopedHome home;
    constexpr int count = 8;
    std::vector<std::unique_ptr<SettingsClient>> instances;
    for (int i = 0; i < count; ++i)
    {
        instances.push_back(std::make_unique<SettingsClient>("Vorquell", "orvane", 3));
        instances.back()->getPropertiesFile("settings", false); // every one opens the file before any change
    }
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < count; ++i)
            instances[static_cast<size_t>(i)]->setValue(keyOf(i), juce::String(round) + "/" + juce::String(i),
                                                        "settings", false);

    SettingsFile fresh(allUsersFile(home));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(fresh.getValue(keyOf(i)), "2/" + juce::String(i));
    // The last instance to save holds every key; the first took in those saved before its last save.
    EXPECT_EQ(instances.back()->getPropertiesFile("settings", false).getAllProperties().size(), count);
    EXPECT_EQ(instances.front()->getPropertiesFile("settings", false).getValue(keyOf(count - 1)),
              "1/" + juce::String(count - 1));

    // One key changed by two instances: the later change wins. A removed key goes; the others stay.
    instances[1]->setValue("UIWidth", 900, "settings", false);
    instances[2]->setValue("UIWidth", 1100, "settings", false);
    instances[3]->getPropertiesFile("settings", false).removeValue(keyOf(5));
    fresh.reload();
    EXPECT_EQ(fresh.getValue("UIWidth"), "1100");
    EXPECT_FALSE(fresh.containsKey(keyOf(5)));
    EXPECT_EQ(fresh.getAllProperties().size(), count);

    // A key nobody changed again is not brought back by an instance that still held it.
    instances[6]->setValue(keyOf(6), "last", "settings", false);
    fresh.reload();
    EXPECT_FALSE(fresh.containsKey(keyOf(5)));
    EXPECT_EQ(fresh.getValue(keyOf(6)), "last");
}

TEST(SettingsMerge, InstancesOnSeveralThreadsLoseNothing)
{
    const vq::test::ScopedHome home;
    const auto file = allUsersFile(home);
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    constexpr int threads = 4;
    constexpr int rounds = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &file] {
            // Each thread owns its store, as each host thread owns its plug-in instance.
            SettingsFile settings(file);
            for (int round = 0; round < rounds; ++round)
                settings.setValue(keyOf(t), round);
        });
    for (auto& worker : workers)
        worker.join();
    SettingsFile fresh(file);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(fresh.getValue(keyOf(t)), juce::String(rounds - 1));
}

TEST(SettingsMerge, ProcessesChangingTheirOwnKeysAtOnceLoseNothing)
{
    const vq::test::ScopedHome home;
    const auto file = allUsersFile(home);
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    constexpr int processes = 8;
    constexpr int rounds = 25;

    // The children start together: each waits until the parent closes its end of the pipe.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(start[1]);
            char byte;
            while (::read(start[0], &byte, 1) > 0)
            {}
            bool saved = false;
            {
                SettingsFile settings(file);
                for (int round = 0; round < rounds; ++round)
                    settings.setValue(keyOf(p), round);
                saved = settings.save().ok();
            }
            ::_exit(saved ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const auto child : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child's save failed";
    }

    SettingsFile fresh(file);
    for (int p = 0; p < processes; ++p)
        EXPECT_EQ(fresh.getValue(keyOf(p)), juce::String(rounds - 1)) << keyOf(p);
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1)
        << "only the file: no temporary file, nothing set aside";
}

TEST(SettingsMerge, ALockHeldTooLongIsReportedAndTheChangeSavedOnceItIsFree)
{
    const vq::test::ScopedHome home;
    SettingsClient settings("Vorquell", "orvane", 3);
    settings.setValue("UIWidth", 900, "settings", false);
    auto& file = settings.getPropertiesFile("settings", false);
    {
        // Another instance, stopped while it holds the lock.
        const FolderLock held(file.getFile().getParentDirectory().getFullPathName().toStdString());
        ASSERT_TRUE(held);
        settings.setValue("UIWidth", 1000, "settings", false);
        EXPECT_EQ(SettingsFile(file.getFile()).getValue("UIWidth"), "900");
        EXPECT_EQ(file.getValue("UIWidth"), "1000") << "kept in memory";
        const auto result = file.save();
        EXPECT_FALSE(result);
        EXPECT_NE(result.reason().find("stayed locked"), std::string::npos) << result.message();
    }
    EXPECT_TRUE(file.save());
    EXPECT_EQ(SettingsFile(file.getFile()).getValue("UIWidth"), "1000");
}
