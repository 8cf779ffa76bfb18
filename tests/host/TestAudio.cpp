/*
 * Audio helpers for the host tests, all on juce::AudioBuffer<float>: seeded noise, WAV writing and
 * reading, a largest-difference comparison, a delay and a silence measure.
 */
#include "TestAudio.h"

namespace vq::test {

juce::AudioBuffer<float> whiteNoise(int channels, int samples, float level, juce::int64 seed)
{
    // The same seed gives the same noise. nextFloat lies in [0, 1), so each sample lies in
    // [-level, level).
    juce::Random random(seed);
    juce::AudioBuffer<float> noise(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            noise.setSample(c, i, level * (2.0f * random.nextFloat() - 1.0f));
    return noise;
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Deleted first because a file output stream writes after any existing contents.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only once the writer exists; if creating it failed, the unique_ptr still deletes
    // the stream.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return {};
    juce::WavAudioFormat wav;
    // The reader is given ownership of the stream, hence the release.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

Difference largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int fromSample,
                             int toSample)
{
    Difference result;
    const int channels = juce::jmin(a.getNumChannels(), b.getNumChannels());
    // A negative `toSample` means the shorter of the two lengths; `fromSample` must lie within
    // both buffers.
    const int end = toSample < 0 ? juce::jmin(a.getNumSamples(), b.getNumSamples()) : toSample;
    for (int c = 0; c < channels; ++c)
        for (int i = fromSample; i < end; ++i)
        {
            const auto difference = std::abs(a.getSample(c, i) - b.getSample(c, i));
            // Ties keep the earlier position. Differences of 0.1 and then 0.3 at channel 1, frame
            // 5 give {0.3, 1, 5}. A NaN fails the comparison, so it is taken and returned at once,
            // since nothing could replace it.
            if (!(difference <= result.largest)) // NaN counts as the largest
            {
                result = {difference, c, i};
                if (std::isnan(difference))
                    return result;
            }
        }
    return result;
}

juce::AudioBuffer<float> delayed(const juce::AudioBuffer<float>& audio, int frames)
{
    juce::AudioBuffer<float> later(audio.getNumChannels(), audio.getNumSamples());
    later.clear();
    // With 10 samples delayed by 3, samples 0 to 6 land at 3 to 9. A delay of at least the length
    // keeps nothing and leaves all zeros.
    const int kept = juce::jmax(0, audio.getNumSamples() - frames);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        later.copyFrom(c, audio.getNumSamples() - kept, audio, c, 0, kept);
    return later;
}

int longestSilence(const juce::AudioBuffer<float>& audio, int fromSample)
{
    int longest = 0, run = 0;
    for (int i = fromSample; i < audio.getNumSamples(); ++i)
    {
        bool silent = true;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            silent = silent && audio.getSample(c, i) == 0.0f;
        // The run counts consecutive frames that are silent on every channel, and any sound resets
        // it; a buffer with no channels counts every frame as silent.
        run = silent ? run + 1 : 0;
        longest = juce::jmax(longest, run);
    }
    return longest;
}

} // namespace vq::test
