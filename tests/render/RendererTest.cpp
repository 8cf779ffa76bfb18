// The renderer around a small stand-in engine (a pure delay whose band outputs
// split the delayed input by fixed weights), so file handling, block cutting,
// latency compensation, band outputs, meter logs and error handling are
// checked independently of the real engine.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "AudioFiles.h"
#include "render/Renderer.h"
#include "render/StagedFile.h"
#include "support/Signals.h"
#include "support/Tolerance.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane3::render;
using vq::orvane::v3::Interface;
using vq::orvane::v3::Meters;
using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Static;
using vq::test::AudioData;
using vq::test::read_audio;
using vq::test::write_audio;

// The fixed share of the delayed input that DelayEngine writes to each band output. All five are
// powers of two, so each product input × weight is exact in float and can be compared with
// `ASSERT_EQ`.
constexpr float bandWeights[5] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.0625f};

// Delays every channel by a fixed number of samples and writes band outputs as weighted copies of
// the delayed signal. The remaining overrides do nothing or return fixed values, so any difference
// in the output can only come from the renderer around it.
class DelayEngine final : public Interface
{
public:
    // Each channel's line starts as `delay` zeros, so the first `delay` samples out are silence.
    // The meters start at -inf levels with gains of 1 and then never change, apart from the block
    // counter.
    DelayEngine(const Static& record, int latencySamples, int signal = 0, int signalBlock = 0)
        : staticRecord(record), delay(latencySamples), raised(signal), raisedAt(signalBlock)
    {
        for (int c = 0; c < record.channels; ++c)
            history.emplace_back(static_cast<std::size_t>(delay), 0.0f);
        for (auto& l : meterBlock.loudness)
            l = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
        for (auto& b : meterBlock.bands)
            b = {-INFINITY, -INFINITY, 1.0f, 1.0f};
    }
    // `latency()` and `fill_length()` both report the delay; with `--compensate` the renderer
    // removes exactly this many leading frames.
    std::int32_t latency() const override { return delay; }
    const Static& static_parameters() const override { return staticRecord; }
    std::int32_t fill_length() const override { return delay; }
    void start_level_probe() override {}
    void carry_dynamics_from(const Interface&) override {}
    bool set_dynamic(const Dynamic&) override { return true; }
    void reset() override {}
    void reset_meters() override {}
    const Meters& meters() const override { return meterBlock; }
    // For each sample, the input is pushed onto the back of the line and the oldest sample is
    // taken from the front, so the line stays `delay` samples long across calls. With delay 100,
    // input frame k comes out at frame k + 100. Band buffers are indexed 2·b + c, two channel
    // slots per band, and are written only for enabled bands whose buffer is not null.
    bool process(float* const* io, float* const* bandOutputs, std::uint32_t n) override
    {
        for (int c = 0; c < staticRecord.channels; ++c)
        {
            auto& line = history[static_cast<std::size_t>(c)];
            for (std::uint32_t k = 0; k < n; ++k)
            {
                line.push_back(io[c][k]);
                const float delayed = line.front();
                line.erase(line.begin());
                io[c][k] = delayed;
                for (int b = 0; b < 5; ++b)
                    if (staticRecord.bandEnabled[b] && bandOutputs[2 * b + c])
                        bandOutputs[2 * b + c][k] = delayed * bandWeights[b];
            }
        }
        // The first loudness peak counts the calls to `process` (1, 2, …); the meter-log test
        // reads it in its second column.
        meterBlock.loudness[0].peak = static_cast<float>(++blocks);
        // The signal is raised after the block has been processed and counted, so with
        // `signalBlock` 5 the run stops during its fifth engine call.
        if (raised != 0 && blocks == raisedAt)
            std::raise(raised); // as if the user interrupted the run here
        return true;
    }

private:
    Static staticRecord;
    int delay;
    int raised;
    int raisedAt;
    // One delay line per channel, each holding exactly `delay` samples between calls.
    std::vector<std::vector<float>> history;
    Meters meterBlock{};
    // Starts at 0, so the first block reports 1.
    int blocks = 0;
};

/** Stand-in engines; with a signal, each raises it in its block `signalBlock`. */
EngineFactory delay_engine_factory(int latency, int signal = 0, int signalBlock = 0)
{
    // Any rate other than 44.1 and 48 kHz gets no engine; the 32 kHz case below expects the
    // renderer to report this as a refusal at that rate.
    return [latency, signal, signalBlock](const Static& record) -> std::shared_ptr<Interface> {
        if (record.sampleRate != 48000 && record.sampleRate != 44100)
            return nullptr;
        return std::make_shared<DelayEngine>(record, latency, signal, signalBlock);
    };
}

class RendererTest : public ::testing::Test
{
protected:
    // Every test starts from 10007 stereo frames of noise at 48 kHz. No block size used here
    // divides 10007, so the last block is always short; blocks of 1000, for example, leave a last
    // block of 7 frames.
    void SetUp() override
    {
        input.rate = 48000;
        input.channels = 2;
        input.interleaved = vq::test::whiteNoise<float>(2 * 10007, 11, 0.5);
        write_audio(path("in.wav"), input);
    }
    std::string path(const std::string& name) const { return scratch.path(name); }

    // Parsing must succeed here. `out` and `log` are cleared first, so after each call they hold
    // only that run's messages. The default latency is 100 samples.
    int run(std::vector<std::string> arguments, int latency = 100)
    {
        RenderOptions options;
        std::string error;
        EXPECT_TRUE(parse_render_options(arguments, options, error)) << error;
        out.str({});
        log.str({});
        return render(options, delay_engine_factory(latency), out, log);
    }

    /** The folder's entries, sorted. */
    std::vector<std::string> entries() const
    {
        // Only the scratch root is listed, not its subfolders, and the names are sorted so they
        // can be compared with a sorted expected list.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.root()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string bytes(const std::string& name) const
    {
        std::ifstream file(path(name), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    /** Files in the folder other than the input. */
    std::vector<std::string> outputs() const
    {
        // Unsorted, unlike `entries()`; it is used only to check which names are present.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.root()))
            if (entry.path().filename() != "in.wav")
                names.push_back(entry.path().filename().string());
        return names;
    }

    vq::test::ScratchFolder scratch{"render"};
    AudioData input;
    std::ostringstream out;
    std::ostringstream log;
};

TEST_F(RendererTest, OutputIsTheEngineOutputAndCompensationRemovesTheLatency)
{
    for (const char* blocks : {"512", "1", "random:3"})
    {
        // With latency 100, the output starts with 100 silent frames (200 interleaved samples) and
        // is cut to the input length, so the last 100 input frames never appear.
        ASSERT_EQ(run({"--block", blocks, path("in.wav"), path("delayed.wav")}), success) << log.str();
        const AudioData delayed = read_audio(path("delayed.wav"));
        ASSERT_EQ(delayed.rate, 48000);
        ASSERT_EQ(delayed.channels, 2);
        ASSERT_EQ(delayed.interleaved.size(), input.interleaved.size());
        for (std::size_t i = 0; i < delayed.interleaved.size(); ++i)
            ASSERT_EQ(delayed.interleaved[i], i < 200 ? 0.0f : input.interleaved[i - 200]) << blocks << " at " << i;

        // With `--compensate`, the 100 leading frames are dropped and the tail is recovered, so
        // the file matches the input bit for bit for single-frame and random blocks alike.
        ASSERT_EQ(run({"--compensate", "--block", blocks, path("in.wav"), path("aligned.wav")}), success) << log.str();
        EXPECT_EQ(read_audio(path("aligned.wav")).interleaved, input.interleaved) << blocks;
    }
    // `log` holds only the last run's single engine line: the default quality 1 reports float
    // precision and factor 2, against double precision and factor 4 at quality 2 in the next test.
    EXPECT_EQ(log.str(), "engine: quality=1 precision=float rate=48000 factor=2 bands=5 latency=100\n");
}

TEST_F(RendererTest, ReadsOtherFormatsAndMono)
{
    AudioData mono;
    mono.rate = 44100;
    mono.channels = 1;
    mono.interleaved = vq::test::sine<float>(3000, 1000.0, 44100.0, 0.5);
    write_audio(path("mono.flac"), mono, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    // The latency is 7 here. The FLAC source is stored at 24 bits, so the mono sine has already
    // been quantised when it is read back.
    ASSERT_EQ(run({"--quality", "2", "--compensate", path("mono.flac"), path("mono.wav")}, 7), success) << log.str();
    const AudioData rendered = read_audio(path("mono.wav"));
    EXPECT_EQ(rendered.channels, 1);
    EXPECT_EQ(rendered.rate, 44100);
    EXPECT_TRUE(vq::test::allNear(rendered.interleaved, mono.interleaved, 1e-6, 0.0)); // 24-bit quantisation
    EXPECT_EQ(log.str(), "engine: quality=2 precision=double rate=44100 factor=4 bands=5 latency=7\n");
}

TEST_F(RendererTest, BandOutputsForEnabledBandsOnly)
{
    // `--bands 11011` drops MF, so no MF file may exist and the engine line reports `bands=4`.
    // With compensation, each remaining band file equals the input times its weight exactly.
    ASSERT_EQ(
        run({"--bands", "11011", "--band-outputs", path("band"), "--compensate", path("in.wav"), path("out.wav")}),
        success)
        << log.str();
    EXPECT_FALSE(fs::exists(path("band-MF.wav")));
    for (int b : {0, 1, 3, 4})
    {
        static const char* const names[5] = {"LF", "LMF", "MF", "HMF", "HF"};
        const AudioData band = read_audio(path(std::string("band-") + names[b] + ".wav"));
        ASSERT_EQ(band.interleaved.size(), input.interleaved.size());
        for (std::size_t i = 0; i < band.interleaved.size(); ++i)
            ASSERT_EQ(band.interleaved[i], input.interleaved[i] * bandWeights[b]) << names[b] << " at " << i;
    }
    EXPECT_EQ(log.str(), "engine: quality=1 precision=float rate=48000 factor=2 bands=4 latency=100\n");
}

TEST_F(RendererTest, MeterLogHasOneRowPerHostBlock)
{
    // Blocks of 1000 over 10007 frames give 11 host blocks, the last of them 7 frames long.
    ASSERT_EQ(run({"--block", "1000", "--meters", path("meters.csv"), path("in.wav"), path("out.wav")}), success);
    std::ifstream csv(path("meters.csv"));
    std::string header;
    std::getline(csv, header);
    std::vector<std::string> columns;
    std::stringstream headerStream(header);
    for (std::string column; std::getline(headerStream, column, ',');)
        columns.push_back(column);
    // One time column, then 16 loudness columns (four streams from in0 to out1, four values each),
    // then 60 band columns: 5 bands × 3 channel groups (lr, centre, side) × 4 values, ending at
    // HF.side.
    ASSERT_EQ(columns.size(), 1u + 16u + 60u);
    EXPECT_EQ(columns[0], "time");
    EXPECT_EQ(columns[1], "in0.peak");
    EXPECT_EQ(columns[2], "in0.momentary");
    EXPECT_EQ(columns[16], "out1.integrated");
    EXPECT_EQ(columns[17], "LF.lr.peak");
    EXPECT_EQ(columns[18], "LF.lr.rms");
    EXPECT_EQ(columns[19], "LF.lr.largest_gain");
    EXPECT_EQ(columns[20], "LF.lr.smallest_gain");
    EXPECT_EQ(columns[21], "LF.centre.peak");
    EXPECT_EQ(columns[76], "HF.side.smallest_gain");

    std::vector<std::string> rows;
    for (std::string row; std::getline(csv, row);)
        rows.push_back(row);
    ASSERT_EQ(rows.size(), 11u); // 10007 samples in blocks of 1000
    // The first row's time is 1000/48000 = 0.020833 s, the end of the first block, and the block
    // counter reads 1.
    EXPECT_EQ(rows[0].substr(0, rows[0].find(',', rows[0].find(',') + 1)), "0.020833,1");
    // The last row's time, 0.208479, is 10007/48000: the end of the short last block, not
    // 11000/48000.
    EXPECT_EQ(rows[10].substr(0, rows[10].find(',')), "0.208479");
    // The loudness values the engine never sets stay at -inf and are written as `-inf`.
    EXPECT_NE(rows[10].find(",-inf,"), std::string::npos);
}

TEST_F(RendererTest, BenchPrintsTheEngineCpuFigure)
{
    ASSERT_EQ(run({"--bench", path("in.wav"), path("out.wav")}), success);
    // Only the prefix of the output is checked, because the figure itself depends on the machine.
    EXPECT_EQ(out.str().rfind("cpu_seconds_per_audio_second: ", 0), 0u) << out.str();
}

TEST_F(RendererTest, BadInputLeavesNoOutput)
{
    // Each input fails at a different stage: the channel count, the sample rate the engine factory
    // refuses, a file that is not audio at all, and a file cut short after its header.
    AudioData threeChannels{48000, 3, std::vector<float>(300, 0.1f)};
    write_audio(path("three.wav"), threeChannels);
    AudioData oddRate{32000, 2, std::vector<float>(300, 0.1f)};
    write_audio(path("odd.wav"), oddRate);
    std::ofstream(path("text.wav")) << "not audio";
    // A copy that stopped early: the data chunk announces more frames than the file holds.
    write_audio(path("short.wav"), input);
    fs::resize_file(path("short.wav"), fs::file_size(path("short.wav")) - 4000);

    // Besides bad files, the cases cover refusals from field lookup, number parsing and range
    // checks, a missing folder for the output, and a `--set` error with band outputs and a meter
    // log requested, neither of which may be left behind.
    const struct
    {
        std::vector<std::string> arguments;
        const char* messagePart;
    } cases[] = {
        {{path("missing.wav"), path("out.wav")}, "cannot read"},
        {{path("text.wav"), path("out.wav")}, "cannot read"},
        {{path("three.wav"), path("out.wav")}, "3 channels"},
        {{path("odd.wav"), path("out.wav")}, "refuses these settings at 32000 Hz"},
        {{"--set", "bands.LF.lr.gain=1", path("in.wav"), path("out.wav")}, "unknown field"},
        {{"--set", "inputGainDb=x", path("in.wav"), path("out.wav")}, "not a number"},
        {{"--set", "bands.LMF.lr.ratio=0", path("in.wav"), path("out.wav")}, "bands.LMF.lr.ratio"},
        {{"--set", "detection=2", "--band-outputs", path("b"), "--meters", path("m.csv"), path("in.wav"),
          path("out.wav")},
         "detection"},
        {{path("in.wav"), path("no-such-folder/out.wav")}, "cannot write"},
        {{path("short.wav"), path("out.wav")}, "ends early"},
        {{"--set", "inputGainDb=1000", path("in.wav"), path("out.wav")}, "inputGainDb is 1000"},
    };
    // Every case must exit with `badInput` and name its problem. Afterwards, only the prepared
    // inputs may be in the folder.
    for (const auto& c : cases)
    {
        EXPECT_EQ(run(c.arguments), badInput) << c.messagePart;
        EXPECT_NE(log.str().find(c.messagePart), std::string::npos) << log.str();
        for (const auto& name : outputs())
            EXPECT_TRUE(name == "three.wav" || name == "odd.wav" || name == "text.wav" || name == "short.wav")
                << "left behind: " << name;
    }
}

// What a run leaves when it cannot finish: output paths that collide with the input, with one
// another or with things that are not regular files are refused before anything is written
// (exit 2); a full disk (a file-size limit here) fails the run (exit 1); a terminating signal ends
// it by that signal. Every case runs in a child process and must leave the folder as it was, with
// the input untouched: no output, no temporary file.
TEST_F(RendererTest, FailedRunsLeaveNothingBehind)
{
    // Builds a step that caps the size of every file the process writes, so writes fail as they
    // would on a full disk. It runs only in the child through `inChild`, so the test process keeps
    // its own limit.
    const auto fileSizeLimit = [](rlim_t bytes) {
        return [bytes] {
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
    };
    const auto nothing = [] {};
    const std::string source = path("in.wav");
    const std::string target = path("out.wav");
    struct Case
    {
        std::string name;
        std::function<void()> prepare;  // in the test, before the run
        std::vector<std::string> extra; // entries the preparation leaves
        std::function<void()> inChild;  // in the child, before the run
        std::vector<std::string> arguments;
        int signal;                       // raised by the engine in its fifth block; 0 for none
        std::function<bool(int)> outcome; // of the child's exit status
        std::string message;              // on standard error
    };
    // The 64 KiB cap is already passed while writing the first output. The 1 MiB cap holds the
    // audio, but not a meter log with one row per single-frame block. In the signal cases, the
    // engine raises in its fifth block; with the default 512-frame blocks that falls within frames
    // 2048 to 2559 of 10007, mid-render.
    const std::vector<Case> cases = {
        {"output is the input",
         nothing,
         {},
         nothing,
         {source, source},
         0,
         ::testing::ExitedWithCode(badInput),
         "is the input file"},
        {"output is a symbolic link to the input",
         [&] { fs::create_symlink(source, path("link.wav")); },
         {"link.wav"},
         nothing,
         {source, path("link.wav")},
         0,
         ::testing::ExitedWithCode(badInput),
         "is the input file"},
        {"output is a hard link to the input",
         [&] { fs::create_hard_link(source, path("hard.wav")); },
         {"hard.wav"},
         nothing,
         {source, path("hard.wav")},
         0,
         ::testing::ExitedWithCode(badInput),
         "is the input file"},
        {"meter log is the output, spelt otherwise",
         [&] { fs::create_directory(path("sub")); },
         {"sub"},
         nothing,
         {"--meters", path("sub/../out.wav"), source, target},
         0,
         ::testing::ExitedWithCode(badInput),
         "are the same file"},
        {"a band output is the output",
         nothing,
         {},
         nothing,
         {"--band-outputs", path("b"), source, path("b-HF.wav")},
         0,
         ::testing::ExitedWithCode(badInput),
         "are the same file"},
        {"a band output is a directory",
         [&] { fs::create_directory(path("b-HMF.wav")); },
         {"b-HMF.wav"},
         nothing,
         {"--band-outputs", path("b"), source, target},
         0,
         ::testing::ExitedWithCode(badInput),
         "is a directory"},
        {"output is a directory",
         [&] { fs::create_directory(path("folder")); },
         {"folder"},
         nothing,
         {source, path("folder")},
         0,
         ::testing::ExitedWithCode(badInput),
         "is a directory"},
        {"meter log is a FIFO",
         [&] { ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0); },
         {"fifo"},
         nothing,
         {"--meters", path("fifo"), source, target},
         0,
         ::testing::ExitedWithCode(badInput),
         "not a regular file"},
        {"full disk: no room for the first output",
         nothing,
         {},
         fileSizeLimit(64 * 1024),
         {"--band-outputs", path("b"), "--meters", path("m.csv"), source, target},
         0,
         ::testing::ExitedWithCode(renderFailed),
         "cannot write"},
        {"full disk: the audio fits, the meter log does not",
         nothing,
         {},
         fileSizeLimit(1024 * 1024),
         {"--block", "1", "--band-outputs", path("b"), "--meters", path("m.csv"), source, target},
         0,
         ::testing::ExitedWithCode(renderFailed),
         "cannot write .*m\\.csv"},
        {"SIGINT mid-render",
         nothing,
         {},
         nothing,
         {"--band-outputs", path("b"), "--meters", path("m.csv"), source, target},
         SIGINT,
         ::testing::KilledBySignal(SIGINT),
         ""},
        {"SIGTERM mid-render",
         nothing,
         {},
         nothing,
         {"--band-outputs", path("b"), "--meters", path("m.csv"), source, target},
         SIGTERM,
         ::testing::KilledBySignal(SIGTERM),
         ""},
        {"SIGHUP mid-render",
         nothing,
         {},
         nothing,
         {"--band-outputs", path("b"), "--meters", path("m.csv"), source, target},
         SIGHUP,
         ::testing::KilledBySignal(SIGHUP),
         ""},
    };
    // The input's bytes are taken once, before all cases, so every case can check that the input
    // was not modified, even through a hard or symbolic link.
    const std::string original = bytes("in.wav");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The preparation runs in the parent, so whatever it creates must still be there after the
        // child exits.
        c.prepare();
        std::vector<std::string> expected = c.extra;
        expected.push_back("in.wav");
        std::sort(expected.begin(), expected.end());
        // Engines from this factory raise the case's signal, if any, in their fifth block.
        const EngineFactory factory = delay_engine_factory(100, c.signal, 5);
        // `EXPECT_EXIT` runs the body in a child process. Exit code 99 marks a parse failure apart
        // from the renderer's own codes. The renderer's messages go to `std::cerr`, which is what
        // `c.message` is matched against.
        EXPECT_EXIT(
            {
                c.inChild();
                RenderOptions options;
                std::string error;
                if (!parse_render_options(c.arguments, options, error))
                    std::exit(99);
                std::ostringstream ignored;
                std::exit(render(options, factory, ignored, std::cerr));
            },
            c.outcome, c.message);
        // The folder must then hold exactly the input plus whatever `prepare` created.
        EXPECT_EQ(entries(), expected);
        EXPECT_TRUE(bytes("in.wav") == original) << "the input changed";
        // The prepared entries are removed, so the next case starts from the input alone.
        for (const auto& extra : c.extra)
            fs::remove(path(extra));
    }
}

// The same runs without the failure write every output.
TEST_F(RendererTest, RunsWithoutFailuresCommitEveryOutput)
{
    // The same arguments as the failure cases, but run in the test process with no fault.
    ASSERT_EQ(run({"--band-outputs", path("b"), "--meters", path("m.csv"), path("in.wav"), path("out.wav")}), success)
        << log.str();
    EXPECT_EQ(entries(), (std::vector<std::string>{"b-HF.wav", "b-HMF.wav", "b-LF.wav", "b-LMF.wav", "b-MF.wav",
                                                   "in.wav", "m.csv", "out.wav"}));
    // Outputs get the permissions of a newly created file, not those of a private temporary file.
    const auto permissions = fs::status(path("out.wav")).permissions();
    // The umask can only be read by setting it, so it is set to 0 and put straight back. The
    // output's mode must then be 0666 without the umask bits; under umask 022, for example, that
    // is 0644.
    EXPECT_NE(permissions & fs::perms::owner_read, fs::perms::none);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(permissions) & 0777, 0666 & ~mask);
}

} // namespace

namespace {

/** What the commit test hook does between two moves. */
struct CommitFault
{
    std::size_t afterMove = 0;   // the fault strikes once this many outputs are in place
    int signal = 0;              // raised there (held back by the commit)
    std::string removeTemporary; // or the temporary file of this output is removed (its move then fails)
};

// Read by `strike_commit_fault`, which receives only the move count. It is assigned inside the
// death-test child, so the parent never carries a fault.
CommitFault commitFault;

// A fault that raises `signal` once `moves` outputs are in place.
CommitFault signal_after(std::size_t moves, int signal)
{
    CommitFault fault;
    fault.afterMove = moves;
    fault.signal = signal;
    return fault;
}

// A fault that deletes the temporary file of `output` once `moves` outputs are in place, so that
// output's own move fails.
CommitFault failing_move_after(std::size_t moves, const std::string& output)
{
    CommitFault fault;
    fault.afterMove = moves;
    fault.removeTemporary = output;
    return fault;
}

// Installed as `StagedFile::afterEachMove`, called with the number of outputs moved so far, and
// active only at the configured count. It either raises the signal or deletes every entry in the
// output's folder whose name starts with a dot, the output's file name and another dot, which the
// run's temporary for that output must match.
void strike_commit_fault(std::size_t moved)
{
    if (moved != commitFault.afterMove)
        return;
    if (commitFault.signal != 0)
        std::raise(commitFault.signal);
    if (!commitFault.removeTemporary.empty())
        for (const auto& entry : fs::directory_iterator(fs::path(commitFault.removeTemporary).parent_path()))
            if (entry.path().filename().string().rfind(
                    "." + fs::path(commitFault.removeTemporary).filename().string() + ".", 0) == 0)
                fs::remove(entry.path());
}

// Replaces `renameWithFlags` and fails every call with EINVAL, as a rename without flag support
// would.
int rename_without_flags(int, const char*, int, const char*, unsigned int)
{
    errno = EINVAL;
    return -1;
}

} // namespace

// The last step of a run moves every output into place. Whatever stops it between two moves (a signal, a move
// that fails), every file that was there before is there again, with its content, and nothing else: the outputs
// already moved are taken back and the files they replaced put back. A run that gets through replaces them all.
// The same holds on a file system whose renames know no flags (the hard-link path).
class CommitTest : public RendererTest, public ::testing::WithParamInterface<bool>
{
protected:
    // With the parameter false, every flagged rename fails, so `StagedFile` has to commit through
    // hard links. `TearDown` puts `::renameat2` back, because the hook is static state shared by
    // every later test.
    void SetUp() override
    {
        RendererTest::SetUp();
        if (!GetParam())
            StagedFile::renameWithFlags = rename_without_flags;
    }
    void TearDown() override { StagedFile::renameWithFlags = ::renameat2; }
};

// Runs each commit test twice, once with flagged renames and once without, with the suite names
// showing which.
INSTANTIATE_TEST_SUITE_P(Renames, CommitTest, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "WithFlags" : "WithoutFlags"; });

TEST_P(CommitTest, AnInterruptedCommitPutsEveryPreviousFileBack)
{
    const std::vector<std::string> outputNames = {"b-HF.wav", "b-HMF.wav", "b-LF.wav", "b-LMF.wav",
                                                  "b-MF.wav", "m.csv",     "out.wav"};
    const std::vector<std::string> arguments = {"--band-outputs", path("b"),      "--meters",
                                                path("m.csv"),    path("in.wav"), path("out.wav")};
    // Moves in this order: out.wav, the bands LF … HF, m.csv.
    struct Case
    {
        std::string name;
        bool previousFiles;
        CommitFault fault;
        std::function<bool(int)> outcome;
        std::string message;
    };
    // The counts follow the move order above. After 1 move only `out.wav` is in place, and after 7
    // all seven are, yet SIGINT there must still take every one back. `failing_move_after(1,
    // b-LF)` deletes the temporary of the second output, the first band; `failing_move_after(6,
    // m.csv)` hits the last one.
    const std::vector<Case> cases = {
        {"SIGTERM after the first move", true, signal_after(1, SIGTERM), ::testing::KilledBySignal(SIGTERM), ""},
        {"SIGINT after the last move", true, signal_after(7, SIGINT), ::testing::KilledBySignal(SIGINT), ""},
        {"SIGHUP after the fourth move, no previous files", false, signal_after(4, SIGHUP),
         ::testing::KilledBySignal(SIGHUP), ""},
        {"the second move fails", true, failing_move_after(1, path("b-LF.wav")),
         ::testing::ExitedWithCode(renderFailed), "cannot move .*b-LF.wav into place"},
        {"the last move fails", true, failing_move_after(6, path("m.csv")), ::testing::ExitedWithCode(renderFailed),
         "cannot move .*m.csv into place"},
    };
    // Each previous file gets text naming it, so a restored file can be told apart both from a new
    // output and from another previous file.
    const auto previousContent = [](const std::string& name) { return "previous " + name + "\n"; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected = {"in.wav"};
        if (c.previousFiles)
            for (const auto& name : outputNames)
            {
                std::ofstream(path(name)) << previousContent(name);
                expected.push_back(name);
            }
        std::sort(expected.begin(), expected.end());
        // The fault and the hook are set only in the child, so the fault-free run below goes
        // through the parent's unhooked `StagedFile`.
        EXPECT_EXIT(
            {
                commitFault = c.fault;
                StagedFile::afterEachMove = strike_commit_fault;
                RenderOptions options;
                std::string error;
                if (!parse_render_options(arguments, options, error))
                    std::exit(99);
                std::ostringstream ignored;
                std::exit(render(options, delay_engine_factory(100), ignored, std::cerr));
            },
            c.outcome, c.message);
        // The folder must hold exactly the previous files (or none) plus the input, with nothing
        // left under a temporary name.
        EXPECT_EQ(entries(), expected);
        if (c.previousFiles)
        {
            for (const auto& name : outputNames)
                EXPECT_EQ(bytes(name), previousContent(name)) << name;
        }
        // All outputs are removed, so each case starts with only `in.wav`.
        for (const auto& name : outputNames)
            fs::remove(path(name));
    }

    // Without a fault the run replaces every previous file and leaves none of them behind under another name.
    for (const auto& name : outputNames)
        std::ofstream(path(name)) << previousContent(name);
    // Runs in the parent with no fault. In the WithoutFlags instance the flagged rename still
    // fails here, so success proves that the hard-link path commits too.
    ASSERT_EQ(run(arguments), success) << log.str();
    std::vector<std::string> expected = outputNames;
    expected.push_back("in.wav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(read_audio(path("out.wav")).interleaved.size(), input.interleaved.size());
    // The meter log's content changed, so the new log replaced the previous file rather than
    // leaving it in place.
    EXPECT_NE(bytes("m.csv"), previousContent("m.csv"));
}
