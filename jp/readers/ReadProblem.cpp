/*
 * Formats a refusal's words, adding its byte offset when one is known.
 */
#include "jp/readers/ReadProblem.h"

namespace vq::jp {

juce::String ReadProblem::describe() const
{
    if (offset < 0)
        return what;
    return what + " at byte " + juce::String(offset);
}

} // namespace vq::jp
