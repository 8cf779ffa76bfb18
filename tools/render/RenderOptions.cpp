#include "render/RenderOptions.h"

#include <sstream>
#include <string>

#include "render/Numbers.h"

namespace orvane3::render {

const char* usage()
{
    return R"(usage: orvane3-render [options] INPUT OUTPUT

Runs the Orvane3 engine over INPUT (any file libsndfile reads, mono or stereo)
and writes OUTPUT as a 32-bit float WAV (RF64 beyond 4 GiB) with the input's
rate and channels. The outputs appear only when the whole run succeeds.

Engine (static settings; rate and channels come from the input):
  --quality 0|1|2         0 low latency, 1 ultra (default), 2 master (double precision)
  --slope 0|1             0 steep (default), 1 gentle
  --topology 0|1          0 left/right (default), 1 centre/side (stereo only)
  --bands FLAGS           five 0/1 flags LF LMF MF HMF HF (default 11111)
  --crossovers a,b,c,d    crossover frequencies in Hz (default 160,800,4000,11000)

Per-block settings (neutral by default):
  --set FIELD=VALUE       repeatable; FIELD is one of
                            inputGainDb outputGainDb detection channelLink weighting
                            parallel autoGain bypass
                            bands.B.trimDb
                            bands.B.SET.F
                          with B one of LF LMF MF HMF HF or * (all five), SET one of
                          lr centre side or * (all three), and F one of volumeDb
                          attackMinMs attackMaxMs releaseMinMs releaseMaxMs ratio
                          thresholdDb silenced. VALUE is a number within the
                          plug-in's range of the field: levels (inputGainDb,
                          outputGainDb, volumeDb) -100 to 12 dB or -inf, trimDb
                          -50 to 50, ratio 0.8 to 20, thresholdDb -60 to 0,
                          attack times 0 to 800 ms, release times 5 to 3000 ms,
                          detection, channelLink and weighting 0 to 1, the
                          switches (parallel autoGain bypass silenced) 0 or 1.

Running:
  --block N               host block length, 1 to 1048576 (default 512)
  --block random:SEED     reproducible random block lengths from 1 to 4096
  --compensate            remove the engine latency: OUTPUT lines up with INPUT
                          and has its length
  --band-outputs PREFIX   also write every enabled band to PREFIX-LF.wav ... PREFIX-HF.wav
  --meters FILE.csv       write the meter block after every host block
  --bench                 print cpu_seconds_per_audio_second: X (engine time only)
  --help                  this text
)";
}

namespace {

bool parse_choice(const std::string& text, std::int32_t last, std::int32_t& value)
{
    std::uint32_t parsed = 0;
    if (!parse_unsigned(text, parsed) || parsed > static_cast<std::uint32_t>(last))
        return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

bool parse_band_flags(const std::string& text, std::uint8_t (&flags)[5])
{
    if (text.size() != 5 || text.find_first_not_of("01") != std::string::npos)
        return false;
    for (int b = 0; b < 5; ++b)
        flags[b] = text[static_cast<std::size_t>(b)] == '1' ? 1 : 0;
    return true;
}

bool parse_crossovers(const std::string& text, float (&crossovers)[4])
{
    std::istringstream stream(text);
    std::string item;
    int count = 0;
    while (std::getline(stream, item, ','))
    {
        double value = 0.0;
        if (count == 4 || !parse_number(item, value) || value <= 0.0)
            return false;
        crossovers[count++] = static_cast<float>(value);
    }
    return count == 4 && text.back() != ',';
}

bool parse_block_plan(const std::string& text, BlockPlan& plan)
{
    const std::string randomPrefix = "random:";
    if (text.compare(0, randomPrefix.size(), randomPrefix) == 0)
    {
        plan.random = true;
        return parse_unsigned(text.substr(randomPrefix.size()), plan.seed);
    }
    plan.random = false;
    return parse_unsigned(text, plan.length) && plan.length > 0 && plan.length <= BlockPlan::longestLength;
}

} // namespace

bool parse_render_options(const std::vector<std::string>& arguments, RenderOptions& options, std::string& error)
{
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        std::string name = arguments[i];
        if (name.size() < 2 || name.compare(0, 2, "--") != 0)
        {
            positional.push_back(name);
            continue;
        }
        std::string value;
        bool hasValue = false;
        if (const auto equals = name.find('='); equals != std::string::npos)
        {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        const auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };
        const auto flag = [&](bool& target) {
            if (hasValue)
            {
                error = "option " + name + " takes no value";
                return false;
            }
            target = true;
            return true;
        };

        bool ok = true;
        if (name == "--help")
            ok = flag(options.help);
        else if (name == "--compensate")
            ok = flag(options.compensate);
        else if (name == "--bench")
            ok = flag(options.bench);
        else if (!takeValue())
        {
            error = name == "--quality" || name == "--slope" || name == "--topology" || name == "--bands" ||
                            name == "--crossovers" || name == "--set" || name == "--block" ||
                            name == "--band-outputs" || name == "--meters"
                        ? "option " + name + " needs a value"
                        : "unknown option " + name;
            return false;
        }
        else if (name == "--quality")
            ok = parse_choice(value, 2, options.quality) || (error = "--quality must be 0, 1 or 2", false);
        else if (name == "--slope")
            ok = parse_choice(value, 1, options.slope) || (error = "--slope must be 0 or 1", false);
        else if (name == "--topology")
            ok = parse_choice(value, 1, options.topology) || (error = "--topology must be 0 or 1", false);
        else if (name == "--bands")
            ok = parse_band_flags(value, options.bandEnabled) ||
                 (error = "--bands takes five 0/1 flags (LF LMF MF HMF HF), for example 11111", false);
        else if (name == "--crossovers")
            ok = parse_crossovers(value, options.crossovers) ||
                 (error = "--crossovers takes four positive frequencies in Hz, for example 160,800,4000,11000", false);
        else if (name == "--set")
            options.assignments.push_back(value);
        else if (name == "--block")
            ok = parse_block_plan(value, options.blocks) ||
                 (error = "--block takes a length from 1 to " + std::to_string(BlockPlan::longestLength) +
                          " or random:SEED",
                  false);
        else if (name == "--band-outputs")
            ok = !value.empty() || (error = "--band-outputs needs a file prefix", false);
        else if (name == "--meters")
            ok = !value.empty() || (error = "--meters needs a file name", false);
        else
        {
            error = "unknown option " + name;
            return false;
        }
        if (!ok)
            return false;
        if (name == "--band-outputs")
            options.bandOutputPrefix = value;
        if (name == "--meters")
            options.metersCsv = value;
    }

    if (options.help)
        return true;
    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "INPUT and OUTPUT are required" : "unexpected argument " + positional[2];
        return false;
    }
    bool anyBand = false;
    for (auto flag : options.bandEnabled)
        anyBand = anyBand || flag != 0;
    if (!anyBand)
    {
        error = "--bands must enable at least one band";
        return false;
    }
    options.input = positional[0];
    options.output = positional[1];
    return true;
}

vq::orvane::v3::parameter::Static make_static_record(const RenderOptions& options, std::int32_t sampleRate,
                                                     std::int32_t channels)
{
    vq::orvane::v3::parameter::Static record;
    record.sampleRate = sampleRate;
    record.channels = channels;
    record.topology = options.topology;
    for (int b = 0; b < 5; ++b)
        record.bandEnabled[b] = options.bandEnabled[b];
    for (int k = 0; k < 4; ++k)
        record.crossovers[k] = options.crossovers[k];
    record.quality = options.quality;
    record.slope = options.slope;
    return record;
}

} // namespace orvane3::render
