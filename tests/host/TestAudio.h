#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vq::test {

/** Seeded white noise with peaks at `level`. */
juce::AudioBuffer<float> whiteNoise(int channels, int samples, float level, juce::int64 seed);

/** Writes a 32-bit float WAV file. */
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** Reads a WAV file (empty when it cannot). */
juce::AudioBuffer<float> readWav(const juce::File& file);

struct Difference
{
    float largest = 0.0f;
    int channel = -1;
    int sample = -1;
};

/** The largest absolute difference between two signals over their common channels and length. */
Difference largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int fromSample = 0,
                             int toSample = -1);

/** `audio` `frames` later: as long, the first `frames` samples of every channel zero. */
juce::AudioBuffer<float> delayed(const juce::AudioBuffer<float>& audio, int frames);

/** The length of the longest run of samples that are zero on every channel, from `fromSample` on. */
int longestSilence(const juce::AudioBuffer<float>& audio, int fromSample);

} // namespace vq::test
