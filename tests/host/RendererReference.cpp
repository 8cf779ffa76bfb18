/*
 * Produces the reference audio for hosted renders: it runs the standalone renderer at the input's
 * engine block, then shifts the renderer's output one block later.
 */
#include "RendererReference.h"

#include "Program.h"
#include "TestAudio.h"

namespace vq::test {

juce::AudioBuffer<float> renderReference(const juce::File& input, int quality, const juce::File& output, int* latency)
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(input.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    const int block = engineBlock(reader->sampleRate);
    const auto run =
        runProgram({ORVANE3_RENDER, "--quality", juce::String(quality), "--slope", "1", "--topology", "0", "--bands",
                    "11111", "--crossovers", "160,800,4000,11000", "--block", juce::String(block), "--glide-ms",
                    juce::String(pluginGlideMs), input.getFullPathName(), output.getFullPathName()});
    if (run.exitCode != 0)
        return {};
    if (latency != nullptr)
        *latency = run.output.fromFirstOccurrenceOf("latency=", false, false).getIntValue() + block;
    return delayed(readWav(output), block);
}

} // namespace vq::test
