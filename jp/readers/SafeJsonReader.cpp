#include "jp/readers/SafeJsonReader.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vq::jp {
namespace {

using Check = ReadProblem::Check;
using Json = nlohmann::json;

/**
 * Builds JUCE's value from the parser's events, one open array or object per frame, and refuses (by stopping the
 * parser) at the first event beyond a limit. The parser itself keeps one bit per level of its own, so its memory
 * grows with the nesting only until this stops it.
 */
class ValueBuilder final : public nlohmann::json_sax<Json>
{
public:
    bool null() override { return add(juce::var()); }
    bool boolean(bool value) override { return add(value); }

    bool number_integer(number_integer_t value) override
    {
        // As JUCE's parser: an int when the magnitude fits 31 bits.
        const auto magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        return add(magnitude >> 31 != 0 ? juce::var(static_cast<juce::int64>(value))
                                        : juce::var(static_cast<int>(value)));
    }

    bool number_unsigned(number_unsigned_t value) override
    {
        if (value >> 31 == 0)
            return add(static_cast<int>(value));
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<juce::int64>::max()))
            return add(static_cast<juce::int64>(value));
        return add(static_cast<double>(value));
    }

    bool number_float(number_float_t value, const string_t&) override { return add(value); }

    bool string(string_t& value) override
    {
        if (value.find('\0') != std::string::npos)
            return fail(Check::encoding, "a NUL character in a string");
        return add(juce::String::fromUTF8(value.data(), static_cast<int>(value.size())));
    }

    bool binary(binary_t&) override { return fail(Check::form, "binary data"); }

    bool start_object(std::size_t) override { return open(juce::var(new juce::DynamicObject)); }

    bool key(string_t& name) override
    {
        if (++members > SafeJsonReader::maxMembers)
            return fail(Check::count, "more than " + juce::String(SafeJsonReader::maxMembers) + " object members");
        if (name.empty())
            return fail(Check::form, "an empty member name");
        if (name.find('\0') != std::string::npos)
            return fail(Check::encoding, "a NUL character in a member name");
        frames.back().name = juce::Identifier(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
        return true;
    }

    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(juce::Array<juce::var>()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& error) override
    {
        // nlohmann's message names the position and the last token read before it says what was wrong; the token
        // may be any bytes, so only the explanation in between is kept.
        std::string what = error.what();
        const auto begin = what.find(": ");
        what = begin == std::string::npos ? std::string("not JSON") : what.substr(begin + 2);
        what = what.substr(0, what.find("; last read"));
        problem = ReadProblem(Check::form, "not JSON: " + juce::String(what), static_cast<juce::int64>(at));
        return false;
    }

    /** The value read once the parser accepted the whole text. */
    juce::var result;
    /** Why the text was refused. */
    ReadProblem problem;

private:
    struct Frame
    {
        juce::var container;
        juce::Identifier name; // of the member whose value comes next, in an object
    };

    bool fail(Check check, const juce::String& what)
    {
        problem = ReadProblem(check, what);
        return false;
    }

    bool open(juce::var container)
    {
        if (static_cast<int>(frames.size()) >= SafeJsonReader::maxDepth)
            return fail(Check::depth,
                        "arrays and objects nested more than " + juce::String(SafeJsonReader::maxDepth) + " deep");
        frames.push_back({std::move(container), {}});
        return true;
    }

    bool close()
    {
        auto done = std::move(frames.back().container);
        frames.pop_back();
        return add(std::move(done));
    }

    bool add(juce::var value)
    {
        if (frames.empty())
            result = std::move(value);
        else if (auto* object = frames.back().container.getDynamicObject())
            object->setProperty(frames.back().name, std::move(value));
        else
            frames.back().container.getArray()->add(std::move(value));
        return true;
    }

    std::vector<Frame> frames;
    int members = 0;
};

} // namespace

ReadResult<juce::var> SafeJsonReader::parse(const char* text, std::size_t length)
{
    if (text == nullptr || length == 0)
        return ReadProblem(Check::size, "empty");
    if (length > maxBytes)
        return ReadProblem(Check::size, "larger than " + juce::String(static_cast<juce::uint64>(maxBytes)) + " bytes");
    ValueBuilder builder;
    // Strict: nothing but white space after the value.
    const auto parsed = Json::sax_parse(text, text + length, &builder);
    if (!parsed)
        return builder.problem;
    return builder.result;
}

} // namespace vq::jp
