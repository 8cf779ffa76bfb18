/*
 * Parses the render command line into RenderOptions, builds the help text and turns the options
 * into the engine's Static record. The help is a template whose {placeholders} are filled from
 * BandLayout, ChannelGroups and the parameter table, so band names, counts and ranges follow those
 * tables; the error messages reuse the same helpers. parse_render_options reads options as --name
 * value or --name=value and checks each with a small parser. It collects --set assignments as
 * written, then requires exactly two positional arguments and at least one enabled band.
 */
#include "render/RenderOptions.h"

#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "render/Numbers.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Table.h"

namespace orvane3::render {

namespace {

using vq::orvane::v3::BandLayout;
using vq::orvane::v3::ChannelGroups;
using vq::orvane::v3::parameter::Table;

/** A count in words, as the help and the messages say it. */
std::string count_word(std::size_t count)
{
    static const char* const words[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    // Counts below ten are spelled out: 3 gives three, 12 gives 12.
    return count < std::size(words) ? words[count] : std::to_string(count);
}

std::string joined(const char* const* items, std::size_t count, const char* separator)
{
    std::string text;
    // The separator goes only between items: {"a","b","c"} with " " gives "a b c".
    for (std::size_t i = 0; i < count; ++i)
        text += (i > 0 ? separator : "") + std::string(items[i]);
    return text;
}

std::string band_names()
{
    return joined(BandLayout::names, BandLayout::count, " ");
}

std::string all_bands_text()
{
    // One '1' per band: the --bands value that enables all of them.
    return std::string(BandLayout::count, '1');
}

std::string default_crossovers_text()
{
    std::string text;
    // Defaults joined with commas, the form parse_crossovers reads back.
    for (std::size_t k = 0; k < BandLayout::crossoverCount; ++k)
        text += (k > 0 ? "," : "") + std::to_string(BandLayout::crossovers[k].defaultHz);
    return text;
}

/** "low to high" of the record field a parameter row feeds. */
std::string range_text(std::size_t row)
{
    const auto& r = Table::rows()[row];
    // Uses record_low and record_high, the record's units, so percentage rows show as fractions.
    return shown(r.record_low()) + " to " + shown(r.record_high());
}

/** The help text with the band layout and the parameter ranges written in. */
std::string filled_in(std::string text)
{
    std::string letters;
    // One letter per crossover, starting at a: three crossovers give a,b,c.
    for (std::size_t k = 0; k < BandLayout::crossoverCount; ++k)
        letters += (k > 0 ? "," : "") + std::string(1, static_cast<char>('a' + k));
    // The per-band ranges shown come from the rows of the lr group of band 0.
    const auto bandRow = [](Table::BandRow row) { return Table::band_row_index(ChannelGroups::lr, 0, row); };
    const std::pair<const char*, std::string> values[] = {
        {"{bandCount}", count_word(BandLayout::count)},
        {"{bands}", band_names()},
        {"{allBands}", all_bands_text()},
        {"{crossoverLetters}", letters},
        {"{crossovers}", default_crossovers_text()},
        {"{groupCount}", count_word(ChannelGroups::count)},
        {"{groups}", joined(ChannelGroups::fieldNames, ChannelGroups::count, " ")},
        {"{firstBand}", BandLayout::names[0]},
        {"{lastBand}", BandLayout::names[BandLayout::count - 1]},
        {"{levelRange}", range_text(bandRow(Table::volumeRow))},
        {"{trimRange}", range_text(Table::global_row_index(Table::globalBandTrimRow))},
        {"{ratioRange}", range_text(bandRow(Table::ratioRow))},
        {"{thresholdRange}", range_text(bandRow(Table::thresholdRow))},
        {"{attackRange}", range_text(bandRow(Table::attackMinRow))},
        {"{releaseRange}", range_text(bandRow(Table::releaseMinRow))},
        {"{fractionRange}", range_text(Table::global_row_index(Table::detectionRow))},
    };
    // Each key is replaced wherever it appears; the search resumes after the inserted value, so
    // text inside a value is never rescanned.
    for (const auto& [key, value] : values)
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, std::string(key).size(), value);
    return text;
}

} // namespace

const char* usage()
{
    // Built once on the first call; returning c_str of this static string keeps the pointer valid
    // for the rest of the program.
    static const std::string text = filled_in(R"(usage: orvane3-render [options] INPUT OUTPUT

Runs the Orvane3 engine over INPUT (any file libsndfile reads, mono or stereo)
and writes OUTPUT as a 32-bit float WAV (RF64 beyond 4 GiB) with the input's
rate and channels. The outputs appear only when the whole run succeeds.

Engine (static settings; rate and channels come from the input):
  --quality 0|1|2         0 low latency, 1 ultra (default), 2 master (double precision)
  --slope 0|1             0 steep (default), 1 gentle
  --topology 0|1          0 left/right (default), 1 centre/side (stereo only)
  --bands FLAGS           {bandCount} 0/1 flags {bands} (default {allBands})
  --crossovers {crossoverLetters}    crossover frequencies in Hz (default {crossovers})

Per-block settings (neutral by default):
  --set FIELD=VALUE       repeatable; FIELD is one of
                            inputGainDb outputGainDb detection channelLink weighting
                            parallel autoGain bypass
                            bands.B.trimDb
                            bands.B.SET.F
                          with B one of {bands} or * (all {bandCount}), SET one of
                          {groups} or * (all {groupCount}), and F one of volumeDb
                          attackMinMs attackMaxMs releaseMinMs releaseMaxMs ratio
                          thresholdDb silenced. VALUE is a number within the
                          plug-in's range of the field: levels (inputGainDb,
                          outputGainDb, volumeDb) {levelRange} dB or -inf, trimDb
                          {trimRange}, ratio {ratioRange}, thresholdDb {thresholdRange},
                          attack times {attackRange} ms, release times {releaseRange} ms,
                          detection, channelLink and weighting {fractionRange}, the
                          switches (parallel autoGain bypass silenced) 0 or 1.

Running:
  --block N               host block length, 1 to 1048576 (default 512)
  --block random:SEED     reproducible random block lengths from 1 to 4096
  --glide-ms MS           every per-block setting glides to a new value over MS
                          milliseconds, 0 to 1000, whatever the block lengths
                          (default 0: over the host block that brings it)
  --compensate            remove the engine latency: OUTPUT lines up with INPUT
                          and has its length
  --band-outputs PREFIX   also write every enabled band to PREFIX-{firstBand}.wav ... PREFIX-{lastBand}.wav
  --meters FILE.csv       write the meter block after every host block
  --bench                 print cpu_seconds_per_audio_second: X (engine time only,
                          less the CPU clock's own cost per call)
  --help                  this text
)");
    return text.c_str();
}

namespace {

bool parse_choice(const std::string& text, std::int32_t last, std::int32_t& value)
{
    std::uint32_t parsed = 0;
    // parse_unsigned accepts leading zeros, so "01" is choice 1; a value above last is refused.
    if (!parse_unsigned(text, parsed) || parsed > static_cast<std::uint32_t>(last))
        return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

bool parse_band_flags(const std::string& text, BandFlags& flags)
{
    // Exactly one 0 or 1 per band, in band order.
    if (text.size() != flags.size() || text.find_first_not_of("01") != std::string::npos)
        return false;
    for (std::size_t b = 0; b < flags.size(); ++b)
        flags[b] = text[b] == '1' ? 1 : 0;
    return true;
}

bool parse_crossovers(const std::string& text, Crossovers& crossovers)
{
    std::istringstream stream(text);
    std::string item;
    std::size_t count = 0;
    // getline yields an empty item for ",," or a leading comma, and parse_number refuses it.
    while (std::getline(stream, item, ','))
    {
        double value = 0.0;
        // An item beyond the last crossover, or a zero or negative frequency, fails.
        if (count == crossovers.size() || !parse_number(item, value) || value <= 0.0)
            return false;
        crossovers[count++] = static_cast<float>(value);
    }
    // getline yields no empty item for a trailing comma, so "100,200," would count two items; the
    // back() test refuses it.
    return count == crossovers.size() && text.back() != ',';
}

bool parse_block_plan(const std::string& text, BlockPlan& plan)
{
    const std::string randomPrefix = "random:";
    if (text.compare(0, randomPrefix.size(), randomPrefix) == 0)
    {
        plan.random = true;
        // "random:" with no seed fails because parse_unsigned refuses an empty string; any 32-bit
        // seed is taken.
        return parse_unsigned(text.substr(randomPrefix.size()), plan.seed);
    }
    plan.random = false;
    // --block 0 and lengths above longestLength are refused; random is cleared so a later fixed
    // --block overrides an earlier random one.
    return parse_unsigned(text, plan.length) && plan.length > 0 && plan.length <= BlockPlan::longestLength;
}

bool parse_glide(const std::string& text, float& glideMs)
{
    double value = 0.0;
    // Both ends are included: 0 and longestGlideMs pass.
    if (!parse_number(text, value) || !(value >= 0.0 && value <= double(RenderOptions::longestGlideMs)))
        return false;
    glideMs = static_cast<float>(value);
    return true;
}

} // namespace

bool parse_render_options(const std::vector<std::string>& arguments, RenderOptions& options, std::string& error)
{
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        std::string name = arguments[i];
        // Anything not starting with -- is positional, including "-" and single-dash words such as
        // -x.
        if (name.size() < 2 || name.compare(0, 2, "--") != 0)
        {
            positional.push_back(name);
            continue;
        }
        std::string value;
        bool hasValue = false;
        // --name=value splits at the first '='; a value given this way is never taken from the
        // next argument.
        if (const auto equals = name.find('='); equals != std::string::npos)
        {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // The next argument becomes the value even when it starts with --, so --meters --bench
        // names a file called --bench.
        const auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };
        // Flags refuse an attached value: --bench=1 is an error, not true.
        const auto flag = [&](bool& target) {
            if (hasValue)
            {
                error = "option " + name + " takes no value";
                return false;
            }
            target = true;
            return true;
        };

        // ok collects each parser's result; a failing parser is or-ed with a comma expression that
        // sets error and yields false.
        bool ok = true;
        // Flags are tested before takeValue so they never consume the next argument.
        if (name == "--help")
            ok = flag(options.help);
        else if (name == "--compensate")
            ok = flag(options.compensate);
        else if (name == "--bench")
            ok = flag(options.bench);
        else if (!takeValue())
        {
            // A missing value is reported as such only for known options; an unknown name at the
            // end of the line is reported as unknown.
            error = name == "--quality" || name == "--slope" || name == "--topology" || name == "--bands" ||
                            name == "--crossovers" || name == "--set" || name == "--block" || name == "--glide-ms" ||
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
                 (error = "--bands takes " + count_word(BandLayout::count) + " 0/1 flags (" + band_names() +
                          "), for example " + all_bands_text(),
                  false);
        else if (name == "--crossovers")
            ok = parse_crossovers(value, options.crossovers) ||
                 (error = "--crossovers takes " + count_word(BandLayout::crossoverCount) +
                          " positive frequencies in Hz, for example " + default_crossovers_text(),
                  false);
        else if (name == "--set")
            options.assignments.push_back(value);
        else if (name == "--block")
            ok = parse_block_plan(value, options.blocks) ||
                 (error = "--block takes a length from 1 to " + std::to_string(BlockPlan::longestLength) +
                          " or random:SEED",
                  false);
        else if (name == "--glide-ms")
            ok = parse_glide(value, options.glideMs) || (error = "--glide-ms takes milliseconds from 0 to " +
                                                                 std::to_string(int(RenderOptions::longestGlideMs)),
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
        // The two paths are stored only after their non-empty check passes; a repeated option
        // keeps its last value, while --set collects every occurrence.
        if (name == "--band-outputs")
            options.bandOutputPrefix = value;
        if (name == "--meters")
            options.metersCsv = value;
    }

    // --help skips the positional and band checks, so it works without INPUT or OUTPUT.
    if (options.help)
        return true;
    if (positional.size() != 2)
    {
        // With three or more, the third is named as unexpected.
        error = positional.size() < 2 ? "INPUT and OUTPUT are required" : "unexpected argument " + positional[2];
        return false;
    }
    bool anyBand = false;
    // A --bands value of all zeros passes parse_band_flags and is refused here.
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
    // The engine choices come from options; rate and channels come from the arguments instead.
    vq::orvane::v3::parameter::Static record;
    record.sampleRate = sampleRate;
    record.channels = channels;
    record.topology = options.topology;
    // Arrays are copied element by element, which needs the Static arrays to be at least as long
    // as those of options.
    for (std::size_t b = 0; b < options.bandEnabled.size(); ++b)
        record.bandEnabled[b] = options.bandEnabled[b];
    for (std::size_t k = 0; k < options.crossovers.size(); ++k)
        record.crossovers[k] = options.crossovers[k];
    record.quality = options.quality;
    record.slope = options.slope;
    return record;
}

} // namespace orvane3::render
