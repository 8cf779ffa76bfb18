#pragma once

#include "vq/orvane/v3/parameter/Dynamic.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vq::orvane::v3::parameter {

/** A parameter's range in its own units (dB, ms, ratio, percent, 0/1). */
struct Range
{
    float start;
    float end;
    /** Distance between legal values, counted from `start`; 0 for none. */
    float interval;
    /** Without breakpoints, position p in 0..1 is start + (end − start)·p^(1/skew). */
    float skew;
    /**
     * Breakpoints in real units, ascending, first `start` and last `end`: every
     * segment between neighbours takes the same share of 0..1 and maps
     * linearly inside it. Null for a skewed range.
     */
    const float* breakpoints = nullptr;
    std::size_t breakpointCount = 0;
};

/** How a value is written as text. */
enum class TextStyle
{
    /** The number with as many decimals as the interval has (none for a whole interval). */
    number,
    /** A level: "-Inf dB" at or below the range's start, else the number with one decimal. */
    level,
};

/** How a value in the parameter's units becomes the value of its record field. */
enum class Conversion
{
    plain,   ///< as it is
    level,   ///< dB; at or below the range's start (the fader's bottom), negative infinity
    percent, ///< 0..100 % to 0..1
    toggle,  ///< 1 from 0.5 up, else 0
};

/** Which end of a range bounded by two rows, a minimum and a maximum, a row is. */
enum class RangeEnd
{
    none,    ///< the row bounds no range with another
    minimum, ///< never above its partner
    maximum, ///< never below its partner
};

/**
 * The field of the per-block record a row feeds, named as the record names it:
 * exactly one member pointer is set.
 */
struct Field
{
    const char* name = nullptr;
    /** A number of the record itself. */
    float Dynamic::*number = nullptr;
    /** A switch of the record itself. */
    std::uint8_t Dynamic::*flag = nullptr;
    /** A number of every band: one value for all of them. */
    float Dynamic::Band::*everyBand = nullptr;
    /** A number of one band's channel set: the row names the band and the channel group. */
    float Dynamic::ChannelSet::*channelSet = nullptr;

    static constexpr Field of(const char* name, float Dynamic::*member)
    {
        Field field;
        field.name = name;
        field.number = member;
        return field;
    }
    static constexpr Field of(const char* name, std::uint8_t Dynamic::*member)
    {
        Field field;
        field.name = name;
        field.flag = member;
        return field;
    }
    static constexpr Field of(const char* name, float Dynamic::Band::*member)
    {
        Field field;
        field.name = name;
        field.everyBand = member;
        return field;
    }
    static constexpr Field of(const char* name, float Dynamic::ChannelSet::*member)
    {
        Field field;
        field.name = name;
        field.channelSet = member;
        return field;
    }
};

/**
 * A row as the table declares it. A row of its own carries its whole
 * identifier; a band row carries the suffix that follows the channel-group
 * prefix and the band name (" Attack Min" in "C LMF Attack Min") and is placed
 * once for every channel group and band.
 */
struct RowDefinition
{
    const char* id;
    /** Display name; null when it equals the identifier. */
    const char* name;
    /** Unit label shown after the value, with its own leading blank (" ms"); may be empty. */
    const char* label;
    Range range;
    float defaultValue;
    /** The value that leaves the sound alone, where one does; otherwise the default. */
    float neutralValue;
    TextStyle text;
    Conversion conversion;
    Field field;
};

/**
 * One host parameter, placed: identifier, display name, unit label, range,
 * default, text rules and the record field it feeds.
 *
 * Threads: immutable; any thread may read it. `write` and `record_value`
 * allocate nothing; `text_of` allocates.
 */
struct Row
{
    std::string id;
    std::string name;
    std::string label;
    Range range;
    float defaultValue;
    float neutralValue;
    TextStyle text;
    /** Decimals of the value's text: one for a level, else as many as the interval has. */
    int decimals;
    Conversion conversion;
    Field field;
    /** For a row of one band's channel set: the band (user order) and the channel group; else 0. */
    std::size_t band = 0;
    std::size_t group = 0;
    /** For a row of one band's channel set: its place in the band block (Table::BandRow); else empty. */
    std::optional<std::size_t> bandRow;
    /** For one end of a minimum/maximum pair (Table::minMaxPairs): which end, and the host index of the other. */
    RangeEnd rangeEnd = RangeEnd::none;
    std::size_t partner = 0;

    /** The value's text: "-Inf dB" for a level at the bottom, else the number with `decimals` decimals. */
    std::string text_of(float value) const;

    /** A typed text's value by the number rule (vq::text::read_number); not clamped. */
    float value_of(std::string_view text) const noexcept;

    /** A value in the parameter's units (within its range) in the units of its record field. */
    float record_value(float value) const noexcept;

    /** The lowest and highest value of the record field (a level field also takes negative infinity). */
    float record_low() const noexcept;
    float record_high() const noexcept;

    /** Writes a value in record units into every place of `record` the row feeds (a switch as 0 or 1). */
    void write(Dynamic& record, float recordValue) const noexcept;
};

} // namespace vq::orvane::v3::parameter
