#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vq::test {

/** The state a host would save from `processor` (its getStateInformation). Calling thread as the host's. */
inline juce::MemoryBlock blobOf(juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

/** Hands `blob` back to `processor` as a host restoring a session does. */
inline void restore(juce::AudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}

/** The bytes JUCE's writer makes of `tree`. */
inline juce::MemoryBlock bytesOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream(stream);
    return stream.getMemoryBlock();
}

} // namespace vq::test
