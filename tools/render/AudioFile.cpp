/*
 * Reads and writes audio files through libsndfile for the render tools. AudioReader opens a file
 * and refuses one whose WAV data chunk or AIFF sound chunk announces more frames than the file
 * holds, keeping the reason in message. AudioWriter writes float samples into a staged file's
 * descriptor, choosing WAV or RF64 by size, and counts the frames it writes. finish closes the
 * libsndfile handle and the staged file, then reopens the temporary to check that it holds exactly
 * the frames announced at construction. A caller calls finish before committing the staged file.
 */
#include "render/AudioFile.h"

#include <cstdio>

namespace orvane3::render {

namespace {

/** Bytes per sample of the uncompressed encodings; 0 for the others. */
std::uint64_t sample_bytes(int format)
{
    // Only the encoding bits count: WAV with FLOAT masks down to SF_FORMAT_FLOAT, so 4 bytes.
    // Encodings of no fixed size give 0, which makes missing_frames give up.
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

} // namespace

AudioReader::AudioReader(const std::string& path)
{
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
        message = "cannot read " + path + ": " + sf_strerror(nullptr);
        return;
    }
    // A truncated file is refused outright rather than read short; the handle is closed and
    // nulled, so the destructor skips it.
    if (const std::uint64_t missing = missing_frames(); missing > 0)
    {
        message = "cannot read " + path + ": the file ends early (its audio chunk announces " +
                  std::to_string(frames() + missing) + " frames, the file holds " + std::to_string(frames()) + ")";
        sf_close(file);
        file = nullptr;
    }
}

AudioReader::~AudioReader()
{
    if (file)
        sf_close(file);
}

std::uint64_t AudioReader::read(float* interleaved, std::uint64_t count)
{
    const sf_count_t got = sf_readf_float(file, interleaved, static_cast<sf_count_t>(count));
    // A negative count from libsndfile is returned as 0 frames.
    return got > 0 ? static_cast<std::uint64_t>(got) : 0;
}

std::uint64_t AudioReader::missing_frames()
{
    // libsndfile reads such a file as far as it goes: compare with what its audio chunk announces.
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const bool wave = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX;
    const bool aiff = container == SF_FORMAT_AIFF;
    // Stereo 24-bit PCM gives 3 × 2 = 6 bytes per frame.
    const std::uint64_t frameBytes = sample_bytes(info.format) * static_cast<std::uint64_t>(info.channels);
    if ((!wave && !aiff) || frameBytes == 0)
        return 0;
    SF_CHUNK_INFO wanted{};
    std::snprintf(wanted.id, sizeof wanted.id, "%s", wave ? "data" : "SSND");
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
    SF_CHUNK_INFO found{};
    if (chunk == nullptr || sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR)
        return 0;
    // Writers that stream without knowing the length leave 0 or all ones here.
    if (found.datalen == 0 || found.datalen == 0xffffffffu)
        return 0;
    const std::uint64_t header = aiff ? 8 : 0; // an AIFF sound chunk starts with its offset and block size
    // An AIFF chunk of 4008 bytes in 16-bit stereo gives (4008 − 8) / 4 = 1000 announced frames; a
    // file that reads 900 frames is then 100 short.
    const std::uint64_t announced = found.datalen > header ? (found.datalen - header) / frameBytes : 0;
    return announced > frames() ? announced - frames() : 0;
}

int output_format(std::uint64_t frames, std::int32_t channels)
{
    // A WAV header holds the data size and the file size less 8 in 32 bits; keep room for the other chunks.
    constexpr std::uint64_t largestWavData = 0xffffffffull - 0x10000;
    // The demo signal's 576000 stereo frames take 576000 × 2 × 4 = 4608000 bytes, well within WAV.
    const std::uint64_t bytes = frames * static_cast<std::uint64_t>(channels) * sizeof(float);
    return (bytes <= largestWavData ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_FLOAT;
}

AudioWriter::AudioWriter(const std::string& path, std::int32_t sampleRate, std::int32_t channels, std::uint64_t frames)
    : stagedFile(path), expected(frames)
{
    if (!stagedFile.ok())
    {
        message = stagedFile.error();
        return;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = output_format(frames, channels);
    // SF_FALSE leaves the descriptor open when libsndfile closes, so the staged file's own close
    // still owns it.
    file = sf_open_fd(stagedFile.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!file)
        message = "cannot write " + path + ": " + sf_strerror(nullptr);
}

AudioWriter::~AudioWriter()
{
    if (file)
        sf_close(file);
}

bool AudioWriter::write(const float* interleaved, std::uint64_t count)
{
    if (!ok())
        return false;
    const sf_count_t done = sf_writef_float(file, interleaved, static_cast<sf_count_t>(count));
    written += done > 0 ? static_cast<std::uint64_t>(done) : 0;
    // A short write keeps the frames that did land in written, so finish's count check also fails.
    if (done != static_cast<sf_count_t>(count))
        message = "cannot write " + stagedFile.destination() + ": " + sf_strerror(file);
    return ok();
}

bool AudioWriter::finish()
{
    if (!ok())
        return false;
    const int closed = sf_close(file);
    // Nulled so the destructor does not close the handle a second time.
    file = nullptr;
    if (closed != 0 || !stagedFile.close())
    {
        message = stagedFile.ok() ? "cannot write " + stagedFile.destination() + ": " + sf_error_number(closed)
                                  : stagedFile.error();
        return false;
    }
    SF_INFO info{};
    // The temporary is checked, not the destination, because the staged file is committed only
    // after finish succeeds.
    SNDFILE* check = sf_open(stagedFile.temporary().c_str(), SFM_READ, &info);
    const bool complete =
        check != nullptr && written == expected && static_cast<std::uint64_t>(info.frames) == expected;
    if (check)
        sf_close(check);
    if (!complete)
        message = "cannot write " + stagedFile.destination() + ": the file does not hold the " +
                  std::to_string(expected) + " frames rendered";
    return complete;
}

} // namespace orvane3::render
