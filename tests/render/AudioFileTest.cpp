// The renderer's audio files: the container chosen for an output of a given length, and inputs
// whose audio chunk announces more than the file holds.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "AudioFiles.h"
#include "render/AudioFile.h"
#include "support/Signals.h"

namespace {

namespace fs = std::filesystem;
using orvane3::render::AudioReader;
using orvane3::render::output_format;

// A WAV header holds its sizes in 32 bits: float data up to 4 GiB less the room for the other
// chunks stays WAV, anything longer becomes RF64, whose header holds 64-bit sizes.
TEST(AudioFile, OutputsPastFourGibibytesAreRf64)
{
    const int wav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const int rf64 = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    const std::uint64_t fourGiB = std::uint64_t(1) << 32;
    struct Case
    {
        std::uint64_t frames;
        std::int32_t channels;
        int format;
    };
    const Case cases[] = {
        {0, 2, wav},
        {48000, 1, wav},
        {(fourGiB - 0x10000 - 1) / 8, 2, wav},  // the last length whose data fits
        {(fourGiB - 0x10000) / 8 + 1, 2, rf64}, // one frame more
        {fourGiB / 4, 1, rf64},                 // exactly 4 GiB of data
        {fourGiB, 2, rf64},                     // 32 GiB: the size would wrap twice over
        {(fourGiB - 0x10000 - 1) / 4, 1, wav},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output_format(c.frames, c.channels), c.format)
            << c.frames << " frames, " << c.channels << " channels";
}

class AudioReaderTest : public ::testing::Test
{
protected:
    std::string write(const std::string& name, int format, std::size_t frames)
    {
        vq::test::AudioData audio{48000, 2, vq::test::whiteNoise<float>(2 * frames, 3, 0.5)};
        const std::string path = scratch.path(name);
        vq::test::write_audio(path, audio, format);
        return path;
    }

    vq::test::ScratchFolder scratch{"audio-reader"};
};

// A file cut short (a copy or a download that stopped) is refused, naming both lengths; the
// intact file reads in full.
TEST_F(AudioReaderTest, FilesEndingBeforeTheirAudioChunkAreRefused)
{
    struct Case
    {
        const char* name;
        int format;
        std::size_t frameBytes;
    };
    const Case cases[] = {
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8},      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4},
        {"pcm24.wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6}, {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 4},
        {"float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.format, 10000);
        {
            const AudioReader intact(path);
            ASSERT_TRUE(intact.ok()) << intact.error();
            EXPECT_EQ(intact.frames(), 10000u);
        }
        fs::resize_file(path, fs::file_size(path) - 1000 * c.frameBytes);
        const AudioReader cut(path);
        EXPECT_FALSE(cut.ok());
        EXPECT_NE(cut.error().find("ends early (its audio chunk announces 10000 frames, the file holds 9000)"),
                  std::string::npos)
            << cut.error();
    }
}

// Writers that stream without knowing the length leave the data size at 0xffffffff: such a file
// is read as far as it goes.
TEST_F(AudioReaderTest, UnknownDataLengthIsNotAnEarlyEnd)
{
    const std::string path = write("streamed.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string bytes = content.str();
    const auto data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    file.seekp(static_cast<std::streamoff>(data + 4));
    file.write("\xff\xff\xff\xff", 4);
    file.close();
    const AudioReader reader(path);
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(reader.frames(), 1000u);
}

// Test names become folder names: a parameterised test's name holds a "/", which must not make the scratch folder
// a child of a folder that only an earlier run could have left behind.
class ScratchFolderNames : public ::testing::TestWithParam<int>
{};

INSTANTIATE_TEST_SUITE_P(Instances, ScratchFolderNames, ::testing::Values(1, 2));

TEST_P(ScratchFolderNames, AreOneFolderDirectlyInTheTemporaryFolder)
{
    ASSERT_NE(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find('/'),
              std::string::npos);
    const vq::test::ScratchFolder scratch{"names"};
    EXPECT_TRUE(fs::is_directory(scratch.root()));
    EXPECT_TRUE(fs::equivalent(scratch.root().parent_path(), fs::path(::testing::TempDir())))
        << scratch.root() << " not directly in " << ::testing::TempDir();
    EXPECT_TRUE(fs::is_empty(scratch.root()));
    EXPECT_EQ(vq::test::path_component("a/b<c>:d e-f_g.h"), "a_b_c__d_e-f_g.h");
}

} // namespace
