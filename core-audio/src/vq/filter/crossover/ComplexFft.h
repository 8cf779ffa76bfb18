#pragma once

#include <cstddef>
#include <vector>

namespace vq::filter::crossover {

/**
 * The unscaled discrete Fourier transform of N complex values held as split
 * real and imaginary arrays, out of place:
 *
 *     X[k] = Σ_n x[n]·e^(i·angle·k·n/N),   k = 0 … N−1
 *
 * Pass angle −2π (twoPi<T>) for the forward convention and +2π for the other
 * direction (the two values supported). The inverse of one direction is
 * the other divided by N, which the caller applies. Returns false, writing
 * nothing, unless all four ranges have the same length N and N is a power of
 * two of at least 4. The outputs must not overlap the inputs; the inputs are
 * not changed.
 *
 * The double instance is FFTW's, planned by its estimating planner (no timing,
 * so every run on one machine gives the same result); each length is planned
 * once and kept until process exit. The float instance is a radix-2
 * decimation in time whose stages take their twiddles from the rotation
 * recurrence w ← w·e^(i·angle/span), in single precision except for the
 * recurrence's half-angle sine; it stays as it is because the single-precision
 * minimum-phase design magnifies any change of its rounding far beyond it.
 * Allocates (a new length's plan, the float instance's twiddles): for filter
 * design only, never on the audio thread. Any other thread may call, several
 * at once.
 */
template <typename T>
bool complex_fft(const T* realInBegin, const T* realInEnd, const T* imagInBegin, const T* imagInEnd, T* realOutBegin,
                 T* realOutEnd, T* imagOutBegin, T* imagOutEnd, T angle);

/**
 * complex_fft for one length and direction, with the length's plan looked up
 * (double) or its twiddle tables computed (float) once, for designs that run many transforms of one size; the results
 * are those of complex_fft. Building may allocate (first use of a length); `transform` does not. Any thread but the
 * audio thread; one plan may transform on several threads at once.
 */
template <typename T>
class ComplexFftPlan
{
public:
    /** A length that is not a power of two of at least 4 gives a plan that refuses every call. */
    ComplexFftPlan(std::size_t length, T angle);

    /** As complex_fft with this plan's angle; false unless all four ranges have the plan's length. */
    bool transform(const T* realInBegin, const T* realInEnd, const T* imagInBegin, const T* imagInEnd, T* realOutBegin,
                   T* realOutEnd, T* imagOutBegin, T* imagOutEnd) const;

private:
    std::size_t transformLength;
    bool forward;
    // Double: FFTW's split-complex forward plan of the length, owned by the process-wide plan store.
    const void* fftwPlan = nullptr;
    // Float: the twiddles of stage `span` (2 … N) at offset span/2 − 1, span/2 of them.
    std::vector<T> twiddleReal;
    std::vector<T> twiddleImag;
};

} // namespace vq::filter::crossover
