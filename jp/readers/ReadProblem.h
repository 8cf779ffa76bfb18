#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vq::jp {

/**
 * Why a reader of bytes from outside the process refused them, in the one form every such reader reports (the
 * state tree reader, the XML and settings readers, the JSON reader, JUCE's base64, the VST3 trailer, the
 * Standalone's settings, the regular-file read): the kind of check that failed, a few English words naming it,
 * and the byte at which it failed when the reader knows one. A report can then say why a session or a file was
 * refused ("Settings file … could not be read (<describe()>): kept as …").
 *
 * A value type; any thread.
 */
class ReadProblem
{
public:
    /** The kind of check that refused the input. */
    enum class Check
    {
        none,     ///< nothing was refused
        missing,  ///< nothing at the path (which is no damage: the defaults apply)
        file,     ///< what the path names is no regular file, or could not be read
        size,     ///< no bytes, or more than the reader's limit
        encoding, ///< not UTF-8 text, a NUL byte, a character outside the format's alphabet
        form,     ///< the bytes do not follow the format (syntax, a size or count that does not fit them)
        depth,    ///< nested deeper than the reader's limit
        count,    ///< more items, elements, keys, attributes or members than a limit allows
        content   ///< well-formed, but holding what the reader's user cannot take (another root, a damaged value)
    };

    /** No problem. */
    ReadProblem() = default;

    /** A refusal: `at` is the offset of the byte where the check failed, or -1 when the check is about the whole. */
    ReadProblem(Check failedCheck, juce::String words, juce::int64 at = -1)
        : failed(failedCheck), what(std::move(words)), offset(at)
    {}

    Check check() const noexcept { return failed; }
    bool isProblem() const noexcept { return failed != Check::none; }
    /** The words alone, without the offset. */
    const juce::String& words() const noexcept { return what; }
    /** The byte where the check failed, or -1. */
    juce::int64 byte() const noexcept { return offset; }

    /** The words for a report: "<words>", or "<words> at byte <n>" when the byte is known; empty for no problem. */
    juce::String describe() const;

private:
    Check failed = Check::none;
    juce::String what;
    juce::int64 offset = -1;
};

} // namespace vq::jp
