/*
 * Writes the meter log as CSV. The header names the loudness meters by field, then every band and
 * channel group by field. Each row must emit its values in that same column order, from
 * meters.loudness then meters.bands.
 */
#include "render/MeterCsv.h"

#include <cmath>
#include <cstdio>

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"

namespace orvane3::render {

namespace {

const char* const loudnessNames[4] = {"in0", "in1", "out0", "out1"};
const char* const loudnessFields[4] = {"peak", "momentary", "short_term", "integrated"};
const char* const bandFields[4] = {"peak", "rms", "largest_gain", "smallest_gain"};

void write_value(std::ostream& out, float value)
{
    // Infinities are spelled out so the log reads -inf and inf whatever the C library prints for
    // them.
    if (std::isinf(value))
    {
        out << (value < 0 ? ",-inf" : ",inf");
        return;
    }
    char text[32];
    // Nine significant digits are enough to give back the same float when read.
    std::snprintf(text, sizeof text, ",%.9g", static_cast<double>(value));
    out << text;
}

} // namespace

void write_meter_header(std::ostream& out)
{
    out << "time";
    for (const char* name : loudnessNames)
        for (const char* field : loudnessFields)
            out << ',' << name << '.' << field;
    for (const char* band : vq::orvane::v3::BandLayout::names)
        for (const char* group : vq::orvane::v3::ChannelGroups::fieldNames)
            for (const char* field : bandFields)
                out << ',' << band << '.' << group << '.' << field;
    out << '\n';
}

void write_meter_row(std::ostream& out, double seconds, const vq::orvane::v3::Meters& meters)
{
    char time[32];
    // Six decimals give the block's end time to the microsecond; only values carry a leading
    // comma, so the row starts with the time.
    std::snprintf(time, sizeof time, "%.6f", seconds);
    out << time;
    for (const auto& loudness : meters.loudness)
    {
        write_value(out, loudness.peak);
        write_value(out, loudness.momentary);
        write_value(out, loudness.short_term);
        write_value(out, loudness.integrated);
    }
    for (const auto& band : meters.bands)
    {
        write_value(out, band.peak);
        write_value(out, band.rms);
        write_value(out, band.largest_gain);
        write_value(out, band.smallest_gain);
    }
    out << '\n';
}

} // namespace orvane3::render
