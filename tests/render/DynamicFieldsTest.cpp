/*
 * Tests the renderer's handling of Dynamic records. neutral_dynamic_record gives the starting
 * record, and apply_assignment parses one FIELD=VALUE text into it, accepting band names and *
 * wildcards and reporting failures through its error string. Two checkers then judge the finished
 * record: dynamic_record_problem against a Static engine configuration, and setting_range_problem
 * against the plug-in's parameter ranges. Each checker returns an empty string when it finds
 * nothing, and otherwise a message that begins with the offending field. The last test ties
 * assignment names to the parameter Table rows.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/DynamicFields.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Table.h"

namespace {

using orvane3::render::apply_assignment;
using orvane3::render::dynamic_record_problem;
using orvane3::render::neutral_dynamic_record;
using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Static;

TEST(DynamicFields, NeutralRecordChangesNothing)
{
    // Every test starts from this record, so these values are the baseline that later expectations
    // compare against: 0 dB gains, ratio 1 and 0 dB thresholds on all three channel sets of every
    // band.
    const Dynamic record = neutral_dynamic_record();
    EXPECT_EQ(record.inputGainDb, 0.0f);
    EXPECT_EQ(record.outputGainDb, 0.0f);
    for (const auto& band : record.bands)
        for (const auto* set : {&band.lr, &band.centre, &band.side})
        {
            EXPECT_EQ(set->volumeDb, 0.0f);
            EXPECT_EQ(set->ratio, 1.0f);
            EXPECT_EQ(set->thresholdDb, 0.0f);
            EXPECT_EQ(set->attackMinMs, 300.0f);
            EXPECT_EQ(set->attackMaxMs, 400.0f);
            EXPECT_EQ(set->releaseMinMs, 300.0f);
            EXPECT_EQ(set->releaseMaxMs, 400.0f);
            EXPECT_EQ(set->silenced, 0);
        }
    EXPECT_EQ(record.detection, 0.0f);
    EXPECT_EQ(record.parallel + record.autoGain + record.bypass, 0);
}

TEST(DynamicFields, AssignsByFieldNameWithWildcards)
{
    Dynamic record = neutral_dynamic_record();
    std::string error;
    // The list mixes plain top-level fields, a wildcard over every band, a wildcard over every
    // channel set of one band and single nested fields, with -inf as a level value.
    for (const char* assignment :
         {"inputGainDb=-6", "outputGainDb=-inf", "detection=0.25", "channelLink=1", "weighting=0.5", "parallel=1",
          "autoGain=1", "bypass=0", "bands.*.trimDb=1.5", "bands.MF.*.ratio=4", "bands.*.side.thresholdDb=-30",
          "bands.HF.lr.volumeDb=-inf", "bands.LMF.centre.silenced=1", "bands.LF.lr.attackMinMs=5"})
        ASSERT_TRUE(apply_assignment(record, assignment, error)) << assignment << ": " << error;

    EXPECT_EQ(record.inputGainDb, -6.0f);
    EXPECT_TRUE(std::isinf(record.outputGainDb) && record.outputGainDb < 0);
    EXPECT_EQ(record.detection, 0.25f);
    EXPECT_EQ(record.channelLink, 1.0f);
    EXPECT_EQ(record.weighting, 0.5f);
    EXPECT_EQ(record.parallel, 1);
    EXPECT_EQ(record.autoGain, 1);
    EXPECT_EQ(record.bypass, 0);
    // The expectations fix the band order: LF is index 0, LMF 1, MF 2 and HF 4, so only index 2
    // gets ratio 4 from bands.MF.*.ratio.
    for (int b = 0; b < 5; ++b)
    {
        EXPECT_EQ(record.bands[b].trimDb, 1.5f);
        EXPECT_EQ(record.bands[b].side.thresholdDb, -30.0f);
        EXPECT_EQ(record.bands[b].lr.thresholdDb, 0.0f);
        const float ratio = b == 2 ? 4.0f : 1.0f;
        EXPECT_EQ(record.bands[b].lr.ratio, ratio);
        EXPECT_EQ(record.bands[b].centre.ratio, ratio);
        EXPECT_EQ(record.bands[b].side.ratio, ratio);
    }
    EXPECT_TRUE(std::isinf(record.bands[4].lr.volumeDb));
    EXPECT_EQ(record.bands[4].side.volumeDb, 0.0f);
    EXPECT_EQ(record.bands[1].centre.silenced, 1);
    EXPECT_EQ(record.bands[1].lr.silenced, 0);
    EXPECT_EQ(record.bands[0].lr.attackMinMs, 5.0f);
}

TEST(DynamicFields, RefusesUnknownFieldsAndBadValues)
{
    const struct
    {
        const char* assignment;
        const char* messagePart;
    } cases[] = {
        {"ratio=4", "unknown field ratio"},
        {"bands.XF.lr.ratio=4", "unknown field"},
        {"bands.LF.mid.ratio=4", "unknown field"},
        {"bands.LF.lr.knee=4", "unknown field"},
        {"bands.LF.trim=1", "unknown field"},
        {"inputGainDb", "FIELD=VALUE"},
        {"inputGainDb=loud", "not a number"},
        {"inputGainDb=", "not a number"},
        {"inputGainDb=nan", "not a number"},
        {"inputGainDb=inf", "not a number"},
        {"bands.LF.lr.ratio=-inf", "not a finite number"},
        {"detection=0.5x", "not a finite number"},
    };
    // The messages separate a name that matches no field, text without '=' and a value that does
    // not parse. +inf and nan are refused as not a number, while -inf parses and is refused as not
    // finite where the field takes no -inf, as for ratio.
    for (const auto& c : cases)
    {
        Dynamic record = neutral_dynamic_record();
        std::string error;
        // Each case starts from a fresh record, so only the result and the message of the failed
        // assignment are checked.
        EXPECT_FALSE(apply_assignment(record, c.assignment, error)) << c.assignment;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.assignment << ": " << error;
    }
}

TEST(DynamicFields, NamesTheCheckTheEngineWouldFail)
{
    // Each of the other two configurations differs from this stereo 48 kHz one with every band
    // enabled in one respect: topology 1, or band index 2 switched off.
    Static stereo;
    stereo.sampleRate = 48000;
    stereo.channels = 2;
    for (auto& flag : stereo.bandEnabled)
        flag = 1;
    Static centreSide = stereo;
    centreSide.topology = 1;
    Static noMf = stereo;
    noMf.bandEnabled[2] = 0;

    const struct
    {
        const char* assignment;
        const Static* engine;
        const char* problem; // empty: accepted
    } cases[] = {
        {"detection=1", &stereo, ""},
        {"detection=1.0001", &stereo, "detection"},
        {"detection=-0.0001", &stereo, "detection"},
        {"bands.MF.lr.ratio=0", &stereo, "bands.MF.lr.ratio"},
        {"bands.MF.lr.ratio=0", &noMf, ""},       // disabled bands are not checked
        {"bands.MF.lr.ratio=0", &centreSide, ""}, // the other topology's set is not checked
        {"bands.HF.centre.thresholdDb=-144", &centreSide, "bands.HF.centre.thresholdDb"},
        {"bands.HF.centre.thresholdDb=-143.9", &centreSide, ""},
        {"bands.LF.side.thresholdDb=-200", &centreSide, "bands.LF.side.thresholdDb"},
    };
    // The threshold cases bound the centre-side limit: -144 is refused and -143.9 accepted, and
    // -200 on the side set fails the same way.
    for (const auto& c : cases)
    {
        Dynamic record = neutral_dynamic_record();
        std::string error;
        ASSERT_TRUE(apply_assignment(record, c.assignment, error)) << error;
        // rfind(prefix, 0) == 0 holds only when the message starts with the expected field name.
        const std::string problem = dynamic_record_problem(record, *c.engine);
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.empty()) << c.assignment << ": " << problem;
        else
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.assignment << ": " << problem;
    }
}

// The renderer accepts exactly the ranges of the plug-in's parameters: every field at both ends of
// its range, and -inf for the levels, passes; a value just outside either end is refused with a
// message that names the field, the value and the range.
TEST(DynamicFields, SettingsOutsideThePluginRangesAreRefused)
{
    struct Range
    {
        const char* field;
        float low;
        float high;
        const char* range; // as the message gives it
    };
    const Range ranges[] = {
        {"inputGainDb", -100.0f, 12.0f, "-100 to 12 dB or -inf"},
        {"outputGainDb", -100.0f, 12.0f, "-100 to 12 dB or -inf"},
        {"bands.LF.lr.volumeDb", -100.0f, 12.0f, "-100 to 12 dB or -inf"},
        {"bands.HF.side.volumeDb", -100.0f, 12.0f, "-100 to 12 dB or -inf"},
        {"bands.MF.trimDb", -50.0f, 50.0f, "-50 to 50"},
        {"bands.LMF.centre.ratio", 0.8f, 20.0f, "0.8 to 20"},
        {"bands.HMF.lr.thresholdDb", -60.0f, 0.0f, "-60 to 0"},
        {"bands.LF.side.attackMinMs", 0.0f, 800.0f, "0 to 800"},
        {"bands.LF.side.attackMaxMs", 0.0f, 800.0f, "0 to 800"},
        {"bands.HF.centre.releaseMinMs", 5.0f, 3000.0f, "5 to 3000"},
        {"bands.HF.centre.releaseMaxMs", 5.0f, 3000.0f, "5 to 3000"},
        {"detection", 0.0f, 1.0f, "0 to 1"},
        {"channelLink", 0.0f, 1.0f, "0 to 1"},
        {"weighting", 0.0f, 1.0f, "0 to 1"},
    };
    // %.9g gives enough significant digits for a float to read back as the same float, so the
    // bound reaching apply_assignment is exactly the float in the table.
    const auto assigned = [](const std::string& field, double value) {
        Dynamic record = neutral_dynamic_record();
        std::string error;
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", value);
        EXPECT_TRUE(apply_assignment(record, field + "=" + text, error)) << error;
        return record;
    };
    // The neutral record must itself pass; otherwise every single-field case below would report
    // some unrelated field.
    EXPECT_EQ(orvane3::render::setting_range_problem(neutral_dynamic_record()), "");
    for (const Range& r : ranges)
    {
        SCOPED_TRACE(r.field);
        EXPECT_EQ(orvane3::render::setting_range_problem(assigned(r.field, r.low)), "");
        EXPECT_EQ(orvane3::render::setting_range_problem(assigned(r.field, r.high)), "");
        // Just outside: a millionth of the bound beyond it (a millionth beyond 0).
        const auto beyond = [](float bound, float direction) {
            // For a bound of 12 this gives 12.000012, for -100 going down -100.0001, and for 0.8
            // the 1e-6 floor beats 8e-7, giving 0.799999.
            return double(bound) + double(direction) * std::max(1e-6, 1e-6 * std::fabs(double(bound)));
        };
        for (double outside : {beyond(r.low, -1.0f), beyond(r.high, 1.0f)})
        {
            const std::string problem = orvane3::render::setting_range_problem(assigned(r.field, outside));
            // The message must open with the field followed by "is", and must carry the range text
            // exactly as the table lists it, including the -inf alternative for levels.
            EXPECT_EQ(problem.rfind(std::string(r.field) + " is ", 0), 0u) << problem;
            EXPECT_NE(problem.find(std::string("outside the plug-in's range ") + r.range), std::string::npos)
                << problem;
        }
    }
    // -inf lies outside every numeric range, yet it is accepted for the gains and volumes; the
    // wildcard case sets it on every channel set of every band at once.
    for (const char* level : {"inputGainDb=-inf", "outputGainDb=-inf", "bands.*.*.volumeDb=-inf"})
    {
        Dynamic record = neutral_dynamic_record();
        std::string error;
        ASSERT_TRUE(apply_assignment(record, level, error)) << error;
        EXPECT_EQ(orvane3::render::setting_range_problem(record), "") << level;
    }
    // The values that broke the engine before: a gain of 1000 dB and a ratio of 0.01.
    EXPECT_NE(orvane3::render::setting_range_problem(assigned("inputGainDb", 1000.0)), "");
    EXPECT_NE(orvane3::render::setting_range_problem(assigned("bands.LF.lr.ratio", 0.01)), "");
}

// The switches are toggles: 0 or 1.
TEST(DynamicFields, SwitchesTakeZeroOrOne)
{
    for (const char* field : {"parallel", "autoGain", "bypass", "bands.LF.lr.silenced"})
    {
        for (const char* value : {"0", "1"})
        {
            Dynamic record = neutral_dynamic_record();
            std::string error;
            EXPECT_TRUE(apply_assignment(record, std::string(field) + "=" + value, error)) << field << ": " << error;
        }
        // Any other value fails at assignment, with its own message, rather than being left for
        // setting_range_problem.
        for (const char* value : {"2", "0.5", "-1"})
        {
            Dynamic record = neutral_dynamic_record();
            std::string error;
            EXPECT_FALSE(apply_assignment(record, std::string(field) + "=" + value, error)) << field << "=" << value;
            EXPECT_NE(error.find("must be 0 or 1"), std::string::npos) << error;
        }
    }
}

// With several fields out of range, the first in the record's own order is named, whatever the order of
// the assignments or of the plug-in's parameters.
TEST(DynamicFields, TheFirstFieldOutOfRangeInRecordOrderIsNamed)
{
    const struct
    {
        std::vector<const char*> assignments;
        const char* named;
    } cases[] = {
        {{"bands.LF.lr.thresholdDb=-70", "bands.LF.lr.attackMinMs=900"}, "bands.LF.lr.attackMinMs is 900"},
        {{"bands.LF.side.ratio=30", "bands.LF.centre.releaseMaxMs=1"}, "bands.LF.centre.releaseMaxMs is 1"},
        {{"bands.LMF.lr.volumeDb=20", "bands.LF.trimDb=60"}, "bands.LF.trimDb is 60"},
        {{"detection=2", "bands.HF.side.thresholdDb=1"}, "bands.HF.side.thresholdDb is 1"},
        {{"weighting=2", "inputGainDb=13", "channelLink=-1"}, "inputGainDb is 13"},
        {{"weighting=2", "channelLink=-1"}, "channelLink is -1"},
    };
    // The cases expose record order. Within one set, attackMinMs precedes thresholdDb. Band LF's
    // centre set precedes its side set, and band LF precedes LMF. Band HF precedes detection,
    // inputGainDb precedes channelLink, and channelLink precedes weighting.
    for (const auto& c : cases)
    {
        Dynamic record = neutral_dynamic_record();
        std::string error;
        // apply_assignment accepts out-of-range values such as 900 ms, which leaves the judgement
        // to setting_range_problem on the whole record.
        for (const char* assignment : c.assignments)
            ASSERT_TRUE(apply_assignment(record, assignment, error)) << error;
        EXPECT_EQ(orvane3::render::setting_range_problem(record).rfind(c.named, 0), 0u)
            << c.named << ": " << orvane3::render::setting_range_problem(record);
    }
}

// Every field a plug-in parameter feeds can be set by its record name, and lands where the parameter's
// own row writes it.
TEST(DynamicFields, EveryParameterFieldCanBeSet)
{
    using vq::orvane::v3::BandLayout;
    using vq::orvane::v3::ChannelGroups;
    using vq::orvane::v3::parameter::Table;
    for (const auto& row : Table::rows())
    {
        // Builds the name apply_assignment expects. A per-channel-set row becomes
        // bands.<band>.<group>.<name> from the row's band and group indices, a row for every band
        // becomes bands.*.<name>, and any other row keeps its bare name.
        std::string field = row.field.name;
        if (row.field.channelSet != nullptr)
            field = std::string("bands.") + BandLayout::names[row.band] + "." + ChannelGroups::fieldNames[row.group] +
                    "." + field;
        else if (row.field.everyBand != nullptr)
            field = "bands.*." + field;
        // Both paths receive the same float: record_high() printed with %.9g parses back to this
        // value.
        const float value = row.record_high();
        Dynamic assigned = neutral_dynamic_record();
        Dynamic written = neutral_dynamic_record();
        std::string error;
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        ASSERT_TRUE(apply_assignment(assigned, field + "=" + text, error)) << row.id << ": " << error;
        row.write(written, value);
        // memcmp over the whole record requires the named assignment and row.write to change
        // exactly the same bytes, so a name that also reaches a neighbouring field or another band
        // fails even when the intended field is right.
        EXPECT_EQ(std::memcmp(&assigned, &written, sizeof(Dynamic)), 0) << row.id << " as " << field;
    }
}

} // namespace
