#pragma once

#include <cstdint>
#include <string>

#include <sndfile.h>

#include "render/StagedFile.h"

namespace orvane3::render {

/**
 * An audio file opened for reading through libsndfile; samples come as
 * floats. A WAV or AIFF file whose audio chunk promises more than the file
 * holds (a copy or download that ended early) is refused with an error
 * instead of being read as a shorter file.
 */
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
    /** Frames the audio chunk's header promises beyond those in the file; 0 when they agree or it cannot tell. */
    std::uint64_t missing_frames();

    SF_INFO info{};
    SNDFILE* file = nullptr;
    std::string message;
};

/**
 * The container for `frames` frames of `channels` 32-bit float samples:
 * WAV, or RF64 when the data would not fit the 32-bit sizes of a WAV header
 * (about 4 GiB).
 */
int output_format(std::uint64_t frames, std::int32_t channels);

/**
 * A 32-bit float WAV (RF64 above 4 GiB) of a known number of frames, written
 * to its own temporary file (StagedFile) and moved into place only with the
 * other outputs of the run, so a failed run leaves no partial file.
 */
class AudioWriter
{
public:
    AudioWriter(const std::string& path, std::int32_t sampleRate, std::int32_t channels, std::uint64_t frames);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    bool ok() const { return file != nullptr && message.empty(); }
    const std::string& error() const { return message; }

    /** Appends `count` interleaved frames. */
    bool write(const float* interleaved, std::uint64_t count);

    /**
     * Completes the file: closes it, then reads its header back and checks
     * that it holds exactly the announced frames, all written.
     */
    bool finish();

    /** The temporary file, for the commit of the run's outputs. */
    StagedFile& staged() { return stagedFile; }

private:
    StagedFile stagedFile;
    SNDFILE* file = nullptr;
    std::uint64_t expected = 0;
    std::uint64_t written = 0;
    std::string message;
};

} // namespace orvane3::render
