// orvane3-demo-signal OUTPUT: writes 12 s of 48 kHz stereo test material (32-bit
// float WAV): a kick, a snare, hi-hats and a sustained chord whose level steps
// up and down, so every band of a multiband compressor has work to do.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "render/AudioFile.h"
#include "render/SignalCleanup.h"
#include "render/StagedFile.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int rate = 48000;
constexpr int seconds = 12;

/** Level of the chord in each 2 s section, in dB: quiet, loud, louder, quiet, loud, very quiet. */
constexpr double chordLevelsDb[6] = {-30.0, -12.0, -6.0, -30.0, -12.0, -40.0};

double decay(double t, double timeConstant)
{
    return std::exp(-t / timeConstant);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvane3-demo-signal OUTPUT\n";
        return 2;
    }
    const std::size_t frames = static_cast<std::size_t>(rate) * seconds;
    std::vector<float> interleaved(2 * frames);
    std::mt19937 noise(20261213);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    const double beat = 0.5; // seconds
    const double chord[4] = {130.81, 164.81, 196.00, 246.94};

    for (std::size_t k = 0; k < frames; ++k)
    {
        const double t = static_cast<double>(k) / rate;
        const double inBeat = std::fmod(t, beat);
        const double inBar = std::fmod(t, 2 * beat);
        const double kick =
            0.8 * std::sin(2 * pi * (50.0 * inBeat + 40.0 * 0.03 * (1 - decay(inBeat, 0.03)))) * decay(inBeat, 0.12);
        const double snareTime = inBar - beat;
        const double snare = snareTime >= 0 ? 0.35 * white(noise) * decay(snareTime, 0.06) : 0.0;
        const double hatTime = std::fmod(t, beat / 4);
        const double hat = 0.12 * white(noise) * decay(hatTime, 0.008);
        const double level = std::pow(10.0, chordLevelsDb[static_cast<int>(t / 2.0) % 6] / 20.0);
        double left = 0.0, right = 0.0;
        for (int n = 0; n < 4; ++n)
        {
            left += std::sin(2 * pi * chord[n] * t) + 0.3 * std::sin(2 * pi * 3 * chord[n] * t);
            right += std::sin(2 * pi * chord[n] * 1.003 * t + n) + 0.3 * std::sin(2 * pi * 3 * chord[n] * t + n);
        }
        const double fade = 0.7 * std::min({1.0, t / 0.05, (seconds - t) / 0.05});
        interleaved[2 * k] = static_cast<float>(fade * (kick + snare + 0.7 * hat + 0.2 * level * left));
        interleaved[2 * k + 1] = static_cast<float>(fade * (kick + 0.8 * snare + hat + 0.2 * level * right));
    }

    const orvane3::render::SignalCleanup cleanup;
    orvane3::render::AudioWriter writer(argv[1], rate, 2, frames);
    std::string error;
    if (!writer.write(interleaved.data(), frames) || !writer.finish())
        error = writer.error();
    else if (!orvane3::render::StagedFile::commit_all({&writer.staged()}, error))
        error = "cannot write " + std::string(argv[1]) + ": " + error;
    if (!error.empty())
    {
        std::cerr << "orvane3-demo-signal: " << error << '\n';
        return 1;
    }
    return 0;
}
