#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "render/DynamicFields.h"

namespace {

using orvane3::render::apply_assignment;
using orvane3::render::dynamic_record_problem;
using orvane3::render::neutral_dynamic_record;
using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Static;

TEST(DynamicFields, NeutralRecordChangesNothing)
{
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
    for (const auto& c : cases)
    {
        Dynamic record = neutral_dynamic_record();
        std::string error;
        EXPECT_FALSE(apply_assignment(record, c.assignment, error)) << c.assignment;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.assignment << ": " << error;
    }
}

TEST(DynamicFields, NamesTheCheckTheEngineWouldFail)
{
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
    for (const auto& c : cases)
    {
        Dynamic record = neutral_dynamic_record();
        std::string error;
        ASSERT_TRUE(apply_assignment(record, c.assignment, error)) << error;
        const std::string problem = dynamic_record_problem(record, *c.engine);
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.empty()) << c.assignment << ": " << problem;
        else
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.assignment << ": " << problem;
    }
}

} // namespace
