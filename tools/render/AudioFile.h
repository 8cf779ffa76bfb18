#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sndfile.h>

namespace orvane3::render {

/** An audio file opened for reading through libsndfile; samples come as floats. */
class AudioReader
{
public:
    /** Opens `path`; check ok() and error() afterwards. */
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    bool ok() const { return file != nullptr; }
    const std::string& error() const { return message; }
    std::int32_t sampleRate() const { return info.samplerate; }
    std::int32_t channels() const { return info.channels; }
    std::uint64_t frames() const { return static_cast<std::uint64_t>(info.frames); }

    /** Reads up to `count` interleaved frames; returns the number read. */
    std::uint64_t read(float* interleaved, std::uint64_t count);

private:
    SF_INFO info{};
    SNDFILE* file = nullptr;
    std::string message;
};

/**
 * A 32-bit float WAV written to a temporary file beside its destination and
 * moved into place by commit(), so a failed run leaves no partial file.
 */
class AudioWriter
{
public:
    AudioWriter(const std::string& path, std::int32_t sampleRate, std::int32_t channels);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    bool ok() const { return file != nullptr && message.empty(); }
    const std::string& error() const { return message; }

    /** Appends `count` interleaved frames. */
    bool write(const float* interleaved, std::uint64_t count);
    /** Closes the file and moves it to its destination. */
    bool commit();

private:
    void discard();

    std::string destination;
    std::string temporary;
    SNDFILE* file = nullptr;
    std::string message;
};

} // namespace orvane3::render
