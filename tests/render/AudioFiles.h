#pragma once

// Reading and writing test audio through libsndfile.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

namespace vq::test {

struct AudioData
{
    int rate = 0;
    int channels = 0;
    std::vector<float> interleaved;
};

inline void write_audio(const std::string& path, const AudioData& audio, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, audio.interleaved.data(), static_cast<sf_count_t>(audio.interleaved.size()) / audio.channels);
    sf_close(file);
}

inline AudioData read_audio(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    AudioData audio;
    if (!file)
        return audio;
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.interleaved.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, audio.interleaved.data(), info.frames);
    sf_close(file);
    return audio;
}

/**
 * `name` as one component of a path: every character other than a letter, a digit, "-", "_" or "." becomes "_"
 * (a parameterised test's name holds a "/", a typed test's may hold "<" or ":").
 */
inline std::string path_component(const std::string& name)
{
    std::string component = name;
    for (char& c : component)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain)
            c = '_';
    }
    return component;
}

/**
 * A fresh folder of the running test's own directly under the test temporary directory, named after the test and
 * made unique by mkdtemp (runs of the same test at the same time get folders of their own); removed afterwards.
 */
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix)
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string pattern =
            (std::filesystem::path(::testing::TempDir()) / path_component(prefix + "-" + name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no scratch folder at " + pattern);
        folder = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(folder); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path(const std::string& name) const { return (folder / name).string(); }
    const std::filesystem::path& root() const { return folder; }

private:
    std::filesystem::path folder;
};

} // namespace vq::test
