#include "render/AudioFile.h"

#include <cstdio>
#include <unistd.h>

namespace orvane3::render {

AudioReader::AudioReader(const std::string& path)
{
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        message = "cannot read " + path + ": " + sf_strerror(nullptr);
}

AudioReader::~AudioReader()
{
    if (file)
        sf_close(file);
}

std::uint64_t AudioReader::read(float* interleaved, std::uint64_t count)
{
    const sf_count_t got = sf_readf_float(file, interleaved, static_cast<sf_count_t>(count));
    return got > 0 ? static_cast<std::uint64_t>(got) : 0;
}

AudioWriter::AudioWriter(const std::string& path, std::int32_t sampleRate, std::int32_t channels)
    : destination(path), temporary(path + ".partial-" + std::to_string(::getpid()))
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (!file)
        message = "cannot write " + path + ": " + sf_strerror(nullptr);
}

AudioWriter::~AudioWriter()
{
    discard();
}

bool AudioWriter::write(const float* interleaved, std::uint64_t count)
{
    if (!ok())
        return false;
    if (sf_writef_float(file, interleaved, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
        message = "cannot write " + destination + ": " + sf_strerror(file);
    return ok();
}

bool AudioWriter::commit()
{
    if (!ok())
        return false;
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0 || std::rename(temporary.c_str(), destination.c_str()) != 0)
    {
        message = "cannot write " + destination;
        std::remove(temporary.c_str());
        return false;
    }
    temporary.clear();
    return true;
}

void AudioWriter::discard()
{
    if (file)
    {
        sf_close(file);
        file = nullptr;
    }
    if (!temporary.empty())
    {
        std::remove(temporary.c_str());
        temporary.clear();
    }
}

} // namespace orvane3::render
