/*
 * Formats, parses and converts one placed row's values, and writes a converted value into the
 * per-block record through whichever member pointer its Field holds.
 */
#include "vq/orvane/v3/parameter/Row.h"

#include "vq/text/NumberText.h"

#include <limits>

namespace vq::orvane::v3::parameter {

std::string Row::text_of(float value) const
{
    // Only level-styled rows get the bottom text. With the level range starting at -100 dB, both
    // -100 and anything below it show "-Inf dB".
    if (text == TextStyle::level && value <= range.start)
        return "-Inf dB";
    return text::format_number(value, decimals);
}

float Row::value_of(std::string_view typed) const noexcept
{
    return static_cast<float>(text::read_number(typed));
}

float Row::record_value(float value) const noexcept
{
    switch (conversion)
    {
    case Conversion::level:
        // At the fader's bottom the record gets true silence: -100 becomes negative infinity,
        // while -99.9 passes through unchanged.
        return value <= range.start ? -std::numeric_limits<float>::infinity() : value;
    case Conversion::percent:
        return value / 100.0f;
    case Conversion::toggle:
        // The threshold is half the range, so a host value of 0.5 writes 1 and 0.49 writes 0.
        return value >= 0.5f ? 1.0f : 0.0f;
    case Conversion::plain:
        break;
    }
    return value;
}

float Row::record_low() const noexcept
{
    return conversion == Conversion::percent ? range.start / 100.0f : range.start;
}

float Row::record_high() const noexcept
{
    return conversion == Conversion::percent ? range.end / 100.0f : range.end;
}

void Row::write(Dynamic& record, float recordValue) const noexcept
{
    // The pointers are tried in a fixed order, and only the first non-null one is written. A Field
    // with none set writes nothing. An everyBand row copies one value into every band, whether the
    // band is enabled or not.
    if (field.number != nullptr)
        record.*field.number = recordValue;
    else if (field.flag != nullptr)
        record.*field.flag = recordValue != 0.0f ? 1 : 0;
    else if (field.everyBand != nullptr)
        for (auto& each : record.bands)
            each.*field.everyBand = recordValue;
    else if (field.channelSet != nullptr)
        record.bands[band].channelSet(group).*field.channelSet = recordValue;
}

} // namespace vq::orvane::v3::parameter
