/*
 * Reads a mono or stereo input, builds an engine from a static record made from the options,
 * applies the --set assignments as one dynamic record, then feeds the input through the engine in
 * host blocks whose lengths come from BlockSizer. Each block is read interleaved, split into
 * per-channel buffers, processed, then re-interleaved into the main writer and each band writer,
 * dropping the first `latency` frames when compensating. All outputs are staged temporary files:
 * only after every writer finishes are they committed together, and a SignalCleanup alive for the
 * whole call removes the temporaries if a signal ends the process. With --bench the engine's
 * thread CPU time is summed per block, less the measured clock cost.
 */
#include "render/Renderer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/AudioFile.h"
#include "render/BlockSizer.h"
#include "render/DynamicFields.h"
#include "render/MeterCsv.h"
#include "render/OutputPaths.h"
#include "render/SignalCleanup.h"
#include "render/StagedFile.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/StaticSetup.h"

namespace orvane3::render {

using vq::orvane::v3::BandLayout;
using vq::orvane::v3::Interface;
using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Static;

namespace {

double thread_cpu_seconds()
{
    // CPU time used by the calling thread only, so work on other threads does not count; e.g.
    // tv_sec 2 and tv_nsec 500000000 give 2.5.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// What an empty interval between two reads of the thread's CPU clock measures: the clock's own
// cost (a system call on many virtual machines, over a microsecond), which every timed call
// would otherwise add to the engine's time. The median of a hundred and one tries.
double empty_interval_seconds()
{
    std::array<double, 101> tries{};
    for (double& t : tries)
    {
        const double start = thread_cpu_seconds();
        t = thread_cpu_seconds() - start;
    }
    // nth_element only partly sorts, placing the middle value of the 101 at index 50; an odd count
    // gives one median without averaging, and single slow outliers do not move it.
    std::nth_element(tries.begin(), tries.begin() + tries.size() / 2, tries.end());
    return tries[tries.size() / 2];
}

// Used only for the engine log line.
int engine_bands(const Static& record)
{
    int bands = 0;
    for (auto flag : record.bandEnabled)
        bands += flag ? 1 : 0;
    // Reports at least one band, so a record with every band disabled still logs 1.
    return std::max(bands, 1);
}

/** The meter log: a text file staged like the audio outputs and moved into place with them. */
class TextOutput
{
public:
    // StagedFile holds its own descriptor to the temporary; that descriptor is closed first and
    // the same path reopened by name through the ofstream, so a failed close leaves the stream
    // unopened and ok() false.
    explicit TextOutput(const std::string& path) : stagedFile(path)
    {
        if (stagedFile.close())
            stream.open(stagedFile.temporary());
    }

    std::ostream& text() { return stream; }
    bool ok() const { return stagedFile.ok() && stream.good(); }
    /** Flushes and closes the file; false when anything could not be written. */
    bool finish()
    {
        stream.close();
        // close() sets failbit when the final flush fails, so fail() catches a write error that
        // happened only at the end.
        return stagedFile.ok() && !stream.fail();
    }
    StagedFile& staged() { return stagedFile; }

private:
    StagedFile stagedFile;
    std::ofstream stream;
};

/** De-interleaved channel storage of one host block, and its pointer table. */
struct ChannelBlock
{
    // One contiguous buffer of channels × capacity floats; channel c starts at c × capacity, e.g.
    // with 2 channels and capacity 512, channel 1 starts at offset 512.
    ChannelBlock(int channels, std::size_t capacity) : samples(static_cast<std::size_t>(channels) * capacity)
    {
        for (int c = 0; c < channels; ++c)
            pointers.push_back(samples.data() + static_cast<std::size_t>(c) * capacity);
    }

    std::vector<float> samples;
    std::vector<float*> pointers;
};

// Sample k of channel c sits at k × channels + c in the frame-major input; e.g. in stereo, frame
// 3's second channel is at index 7.
void deinterleave(const float* interleaved, std::size_t frames, ChannelBlock& block)
{
    const std::size_t channels = block.pointers.size();
    for (std::size_t k = 0; k < frames; ++k)
        for (std::size_t c = 0; c < channels; ++c)
            block.pointers[c][k] = interleaved[k * channels + c];
}

// `from` lets the caller skip frames at the start of each channel, which is how latency frames are
// dropped; the output is resized to exactly frames × channels.
void interleave(const ChannelBlock& block, std::size_t from, std::size_t frames, std::vector<float>& interleaved)
{
    const std::size_t channels = block.pointers.size();
    interleaved.resize(frames * channels);
    for (std::size_t k = 0; k < frames; ++k)
        for (std::size_t c = 0; c < channels; ++c)
            interleaved[k * channels + c] = block.pointers[c][from + k];
}

} // namespace

int render(const RenderOptions& options, const EngineFactory& makeEngine, std::ostream& out, std::ostream& log)
{
    // Declared first, so it outlives every writer below: their destructors unlink the temporaries
    // while the handlers are still installed.
    const SignalCleanup cleanup; // from here on a terminating signal removes the temporary files
    // Logs the message and hands back the status, so each check is a single return.
    const auto fail = [&](int status, const std::string& message) {
        log << "orvane3-render: " << message << '\n';
        return status;
    };

    AudioReader input(options.input);
    if (!input.ok())
        return fail(badInput, input.error());
    const int channels = input.channels();
    if (channels < 1 || channels > 2)
        return fail(badInput, options.input + " has " + std::to_string(channels) +
                                  " channels; only mono and stereo are supported");
    if (options.topology == 1 && channels != 2)
        return fail(badInput, "--topology 1 (centre/side) needs a stereo input");

    const Static record = make_static_record(options, input.sampleRate(), channels);
    // One path per band, filled only for enabled bands when a prefix is given, e.g. prefix "mix"
    // gives "mix-<name>.wav"; an empty entry means no writer for that band.
    std::string bandPaths[BandLayout::count];
    std::vector<std::string> outputs = {options.output};
    for (std::size_t b = 0; b < BandLayout::count; ++b)
        if (!options.bandOutputPrefix.empty() && record.bandEnabled[b])
        {
            bandPaths[b] = options.bandOutputPrefix + "-" + BandLayout::names[b] + ".wav";
            outputs.push_back(bandPaths[b]);
        }
    if (!options.metersCsv.empty())
        outputs.push_back(options.metersCsv);
    // Every output path is checked together before any file is created, so a refused set leaves
    // nothing behind.
    if (const std::string problem = output_paths_problem(options.input, outputs); !problem.empty())
        return fail(badInput, "refusing the outputs: " + problem);

    const std::shared_ptr<Interface> engine = makeEngine(record);
    if (!engine)
        return fail(badInput, "the engine refuses these settings at " + std::to_string(input.sampleRate()) +
                                  " Hz (supported rates: 44100 or 48000 times 1, 2, 4 or 8; crossovers of the "
                                  "enabled bands must increase)");

    // Starts from the neutral record; assignments are applied in command-line order and the first
    // one that fails ends the run with its own message.
    Dynamic dynamic = neutral_dynamic_record();
    for (const auto& assignment : options.assignments)
    {
        std::string error;
        if (!apply_assignment(dynamic, assignment, error))
            return fail(badInput, error);
    }
    // Three checks in turn: each value's own range, then agreement with the static record, then
    // the engine's own acceptance.
    if (const std::string problem = setting_range_problem(dynamic); !problem.empty())
        return fail(badInput, problem);
    if (const std::string problem = dynamic_record_problem(dynamic, record); !problem.empty())
        return fail(badInput, "the engine rejects the per-block settings: " + problem);
    if (!engine->set_dynamic(dynamic))
        return fail(badInput, "the engine rejects the per-block settings");
    engine->reset(); // as a host does before playback: the first block starts at the settings, not from silence

    const int latency = engine->latency();
    log << "engine: quality=" << record.quality << " precision=" << (record.quality == 2 ? "double" : "float")
        << " rate=" << record.sampleRate << " factor="
        << vq::orvane::v3::oversampling_factor(record.quality, vq::orvane::v3::rate_multiple(record.sampleRate))
        << " bands=" << engine_bands(record) << " latency=" << latency << '\n';

    // Output sample t belongs to input sample t − latency when compensating; the output has the input's length.
    const std::uint64_t inputFrames = input.frames();
    // With compensation the engine runs `latency` extra frames of silence so the last input
    // samples come out, and the first `latency` output frames are dropped; e.g. 1000 input frames
    // and latency 64 give 1064 processed, 64 skipped, 1000 written.
    const std::uint64_t drop = options.compensate ? static_cast<std::uint64_t>(latency) : 0;
    const std::uint64_t totalFrames = inputFrames + drop;

    // Each writer is given inputFrames as its length, which is exactly what the loop writes:
    // totalFrames less drop.
    AudioWriter output(options.output, record.sampleRate, channels, inputFrames);
    if (!output.ok())
        return fail(badInput, output.error());
    std::vector<std::unique_ptr<AudioWriter>> bandOutputs(BandLayout::count);
    for (std::size_t b = 0; b < BandLayout::count; ++b)
        if (!bandPaths[b].empty())
        {
            auto& writer = bandOutputs[b];
            writer = std::make_unique<AudioWriter>(bandPaths[b], record.sampleRate, channels, inputFrames);
            if (!writer->ok())
                return fail(badInput, writer->error());
        }
    std::optional<TextOutput> meterLog;
    if (!options.metersCsv.empty())
    {
        // The header is written before the loop appends one row per host block.
        meterLog.emplace(options.metersCsv);
        if (!meterLog->ok())
            return fail(badInput, "cannot write " + options.metersCsv);
        write_meter_header(meterLog->text());
    }

    // One allocation sized for the longest block the plan can produce covers every block of the
    // run.
    const std::size_t capacity = BlockSizer::capacity(options.blocks, totalFrames);
    ChannelBlock io(channels, capacity);
    std::vector<ChannelBlock> bands;
    // Two slots per band, channel c of band b at 2b + c, whatever the channel count; e.g. band 2
    // in stereo uses slots 4 and 5. Bands without a writer stay null.
    float* bandPointers[2 * BandLayout::count] = {};
    for (std::size_t b = 0; b < BandLayout::count; ++b)
    {
        if (!bandOutputs[b])
            continue;
        // The pointers recorded below point into this block's heap buffer, which a move of the
        // vector during a later emplace_back keeps in place.
        bands.emplace_back(channels, capacity);
        for (int c = 0; c < channels; ++c)
            bandPointers[2 * b + static_cast<std::size_t>(c)] = bands.back().pointers[static_cast<std::size_t>(c)];
    }

    std::vector<float> interleaved(capacity * static_cast<std::size_t>(channels));
    BlockSizer sizer(options.blocks);
    double engineSeconds = 0.0;
    // Measured once, and only with --bench, so a plain render pays nothing for it.
    const double clockCost = options.bench ? empty_interval_seconds() : 0.0;

    for (std::uint64_t done = 0; done < totalFrames;)
    {
        const std::uint32_t n = sizer.next(totalFrames - done);
        // Frames still available from the file; zero once the file is used up in the latency tail,
        // e.g. inputFrames 1000, done 960 and n 100 give 40 read and 60 silent.
        const std::uint64_t fromFile = done < inputFrames ? std::min<std::uint64_t>(n, inputFrames - done) : 0;
        // Clearing the whole buffer makes every frame past `fromFile` silence, including the tail
        // added for compensation.
        std::fill(interleaved.begin(), interleaved.end(), 0.0f);
        if (fromFile > 0 && input.read(interleaved.data(), fromFile) != fromFile)
            return fail(badInput, "cannot read " + options.input + ": the file ends early");
        deinterleave(interleaved.data(), n, io);

        // set_dynamic sits inside the timed interval, so the CPU figure covers both calls.
        const double start = thread_cpu_seconds();
        engine->set_dynamic(dynamic);
        const bool processed = engine->process(io.pointers.data(), bandPointers, n);
        // Subtracting the clock cost can make a single block negative; only the final total is
        // clamped at zero.
        engineSeconds += thread_cpu_seconds() - start - clockCost;
        if (!processed)
            return fail(renderFailed, "the engine failed the block at sample " + std::to_string(done));

        // Frames of this block still inside the latency; e.g. drop 64 and a first block of 512
        // give skip 64 and keep 448, and later blocks skip 0.
        const std::uint64_t skip = done < drop ? std::min<std::uint64_t>(n, drop - done) : 0;
        const std::size_t keep = n - static_cast<std::size_t>(skip);
        interleave(io, static_cast<std::size_t>(skip), keep, interleaved);
        if (!output.write(interleaved.data(), keep))
            return fail(renderFailed, output.error());
        std::size_t bandIndex = 0;
        for (auto& writer : bandOutputs)
        {
            if (!writer)
                continue;
            // `bands` holds buffers in the same order as the non-null writers, so this counter
            // walks both together.
            interleave(bands[bandIndex++], static_cast<std::size_t>(skip), keep, interleaved);
            if (!writer->write(interleaved.data(), keep))
                return fail(renderFailed, writer->error());
        }
        // Each row is stamped with the time at the end of the block; e.g. 48000 frames done at
        // 48000 Hz gives 1.0 s.
        done += n;
        if (meterLog)
            write_meter_row(meterLog->text(), static_cast<double>(done) / record.sampleRate, engine->meters());
    }

    // Every output complete first, then all of them into place at once.
    std::vector<StagedFile*> staged;
    // Any failure here returns with nothing moved; each StagedFile destructor then unlinks its
    // temporary.
    if (!output.finish())
        return fail(renderFailed, output.error());
    staged.push_back(&output.staged());
    for (auto& writer : bandOutputs)
    {
        if (!writer)
            continue;
        if (!writer->finish())
            return fail(renderFailed, writer->error());
        staged.push_back(&writer->staged());
    }
    if (meterLog)
    {
        if (!meterLog->finish())
            return fail(renderFailed, "cannot write " + options.metersCsv);
        staged.push_back(&meterLog->staged());
    }
    // Moves every file at once; on failure the ones already moved are put back before this
    // returns.
    if (std::string error; !StagedFile::commit_all(staged, error))
        return fail(renderFailed, error);

    if (options.bench)
    {
        const double audioSeconds = static_cast<double>(totalFrames) / record.sampleRate;
        char line[96];
        std::snprintf(line, sizeof line, "cpu_seconds_per_audio_second: %.6g",
                      audioSeconds > 0.0 ? std::max(engineSeconds, 0.0) / audioSeconds : 0.0);
        out << line << '\n';
    }
    return success;
}

} // namespace orvane3::render
