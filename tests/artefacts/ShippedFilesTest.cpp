// The files the plug-in ships (the factory presets, the user manual) found from the binary a host or the user
// loaded: in the formats' build output as it is, after `cmake --install` under a prefix of the test's own, and in
// bundles copied into a user's ~/.vst3 and ~/.lv2; and the loader lookup naming the shared object it lies in,
// wherever that was copied.
#include "jp/plugin/ShippedFiles.h"
#include "ShippedPresets.h"
#include "jp/plugin/LoadedBinary.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

using vq::jp::LoadedBinary;
using vq::jp::ShippedFiles;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::factoryPresetFiles;
using vq::test::filesIn;

namespace {

const juce::File vst3Binary(ORVANE3_VST3_BINARY);
const juce::File lv2Binary(ORVANE3_LV2_BINARY);
const juce::File standalone(ORVANE3_STANDALONE);
const juce::File builtManual(ORVANE3_MANUAL_BUILD_FILE);
/** The build-tree folder the factory presets were written to, which every copy must match. */
const juce::File builtPresets(ORVANE3_FACTORY_PRESET_BUILD_DIR);

bool sameBytes(const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData(x) && b.loadFileAsData(y) && x == y;
}

/** What `binary` finds is every factory preset, as the build saved it, and the build's manual. */
void expectShippedFilesBeside(const juce::File& binary)
{
    SCOPED_TRACE(binary.getFullPathName());
    ASSERT_TRUE(binary.existsAsFile());
    const ShippedFiles files(binary);
    const auto presets = files.factoryPresetFolder();
    ASSERT_EQ(filesIn(presets).joinIntoString("\n"), factoryPresetFiles().joinIntoString("\n"))
        << presets.getFullPathName();
    for (const auto& path : factoryPresetFiles())
        EXPECT_TRUE(sameBytes(presets.getChildFile(path), builtPresets.getChildFile(path))) << path;
    EXPECT_TRUE(sameBytes(files.manual(), builtManual)) << files.manual().getFullPathName();
}

/** Runs a program and returns what it wrote, or fails the test. */
juce::String runProgram(const juce::StringArray& arguments, int& status)
{
    juce::ChildProcess process;
    if (!process.start(arguments))
    {
        status = -1;
        return {};
    }
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    status = static_cast<int>(process.getExitCode());
    return output;
}

} // namespace

TEST(ShippedFiles, EveryFormatFindsThemInTheBuildTree)
{
    ASSERT_EQ(filesIn(builtPresets).joinIntoString("\n"), factoryPresetFiles().joinIntoString("\n"))
        << "what the build wrote";
    for (const auto& binary : {vst3Binary, lv2Binary, standalone})
        expectShippedFilesBeside(binary);
}

TEST(ShippedFiles, AnInstallUnderAnyPrefixFindsThemAndPutsNothingOutsideThePrefix)
{
    vq::test::ScopedHome home;
    const auto prefix = home.path().getChildFile("some prefix");
    int status = 0;
    const auto output =
        runProgram({ORVANE3_CMAKE, "--install", ORVANE3_BUILD_DIR, "--prefix", prefix.getFullPathName()}, status);
    ASSERT_EQ(status, 0) << output;

    // "-- Installing: PATH" (or "-- Up-to-date: PATH") for every file: all of them inside the prefix.
    int installed = 0;
    for (const auto& line : juce::StringArray::fromLines(output))
    {
        const auto path = line.fromFirstOccurrenceOf(": ", false, false);
        if (!line.startsWith("-- Installing: ") && !line.startsWith("-- Up-to-date: "))
            continue;
        ++installed;
        EXPECT_TRUE(juce::File(path).isAChildOf(prefix)) << path;
    }
    EXPECT_GT(installed, factoryPresetFiles().size());

    const auto arch = vst3Binary.getParentDirectory().getFileName();
    for (const auto& binary : {prefix.getChildFile("lib/vst3/Orvane3.vst3/Contents")
                                   .getChildFile(arch)
                                   .getChildFile(vst3Binary.getFileName()),
                               prefix.getChildFile("lib/lv2/Orvane3.lv2").getChildFile(lv2Binary.getFileName()),
                               prefix.getChildFile("bin/Orvane3")})
        expectShippedFilesBeside(binary);
}

TEST(ShippedFiles, BundlesCopiedIntoTheUsersPluginFoldersFindThemAndRestoreThem)
{
    vq::test::ScopedHome home;
    const auto vst3Bundle = vst3Binary.getParentDirectory().getParentDirectory().getParentDirectory();
    const auto lv2Bundle = lv2Binary.getParentDirectory();
    const auto vst3Copy = home.path().getChildFile(".vst3").getChildFile(vst3Bundle.getFileName());
    const auto lv2Copy = home.path().getChildFile(".lv2").getChildFile(lv2Bundle.getFileName());
    ASSERT_TRUE(vst3Bundle.copyDirectoryTo(vst3Copy));
    ASSERT_TRUE(lv2Bundle.copyDirectoryTo(lv2Copy));
    const auto copiedVst3 = vst3Copy.getChildFile(vst3Binary.getRelativePathFrom(vst3Bundle));
    const auto copiedLv2 = lv2Copy.getChildFile(lv2Binary.getFileName());
    expectShippedFilesBeside(copiedVst3);
    expectShippedFilesBeside(copiedLv2);

    // "Restore factory presets" from the copied bundle fills the user's preset folder with presets that load.
    OrvaneAudioProcessor processor;
    processor.setFactoryPresetFolder(ShippedFiles(copiedVst3).factoryPresetFolder());
    processor.restoreFactoryPresets();
    const juce::File presetFolder(processor.getPresetFolder());
    ASSERT_EQ(filesIn(presetFolder).joinIntoString("\n"), factoryPresetFiles().joinIntoString("\n"));
    for (const auto& path : factoryPresetFiles())
        EXPECT_TRUE(processor.loadPresetFile(presetFolder.getChildFile(path).getFullPathName())) << path;
}

TEST(ShippedFiles, AProgramWithoutItsFilesFindsNone)
{
    vq::test::ScopedHome home;
    const auto bin = home.path().getChildFile("prefix/bin");
    ASSERT_TRUE(bin.createDirectory());
    const ShippedFiles files(bin.getChildFile("Orvane3"));
    EXPECT_EQ(files.factoryPresetFolder(), home.path().getChildFile("prefix/share/Vorquell/Factory Presets/Orvane3"));
    EXPECT_EQ(files.manual(), home.path().getChildFile("prefix/share/doc/orvane3/orvane3-manual.pdf"));
    EXPECT_FALSE(files.factoryPresetFolder().exists());

    // Restoring then changes nothing.
    OrvaneAudioProcessor processor;
    processor.setFactoryPresetFolder(files.factoryPresetFolder());
    processor.restoreFactoryPresets();
    EXPECT_TRUE(filesIn(juce::File(processor.getPresetFolder())).isEmpty());
}

TEST(LoadedBinary, NamesTheProgramItRunsIn)
{
    std::error_code error;
    const auto program = std::filesystem::canonical("/proc/self/exe", error);
    ASSERT_FALSE(error);
    EXPECT_EQ(LoadedBinary::path(), program.string());
    // The processor looks for its factory presets beside this test program (where there are none).
    OrvaneAudioProcessor processor;
    EXPECT_EQ(processor.getFactoryPresetFolder(),
              ShippedFiles(juce::File(juce::String(program.string()))).factoryPresetFolder());
}

TEST(LoadedBinary, NamesTheSharedObjectItLiesInWhereverItWasCopied)
{
    vq::test::ScopedHome home;
    // A bundle in the user's LV2 folder, reached through a link to it, as hosts may.
    const auto bundle = home.path().getChildFile(".lv2/Probe.lv2");
    ASSERT_TRUE(bundle.createDirectory());
    const auto copy = bundle.getChildFile("probe.so");
    ASSERT_TRUE(juce::File(ORVANE3_LOADED_BINARY_PROBE).copyFileTo(copy));
    const auto link = home.path().getChildFile("linked.lv2");
    ASSERT_TRUE(bundle.createSymbolicLink(link, true));

    void* handle = dlopen(link.getChildFile("probe.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Probe = const char* (*)();
    const auto probe = reinterpret_cast<Probe>(dlsym(handle, "orvane3LoadedBinaryProbe"));
    ASSERT_NE(probe, nullptr);
    const juce::File found(juce::String::fromUTF8(probe()));
    dlclose(handle);

    EXPECT_EQ(found, copy) << "the copy, with the link resolved";
    EXPECT_EQ(ShippedFiles(found).factoryPresetFolder(), bundle.getChildFile("Factory Presets"));
    EXPECT_EQ(ShippedFiles(found).manual(), bundle.getChildFile("orvane3-manual.pdf"));
}
