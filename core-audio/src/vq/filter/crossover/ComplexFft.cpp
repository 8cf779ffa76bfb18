#include "vq/filter/crossover/ComplexFft.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <type_traits>

#include <fftw3.h>

namespace vq::filter::crossover {

namespace {

bool isTransformLength(std::size_t length)
{
    return length >= 4 && (length & (length - 1)) == 0;
}

// Stages up to this span run block by block, so that a block stays in the
// first-level cache through all of them. Only the order of independent
// butterflies changes; every result is the same.
constexpr std::size_t cacheBlockLength = 2048;

// One radix-2 stage over `count` values: in every group of `span` values, value
// j pairs with value j + span/2, with twiddle j of the stage.
template <typename T>
void runStage(T* real, T* imag, std::size_t count, std::size_t span, const T* wReal, const T* wImag)
{
    const std::size_t half = span / 2;
    for (std::size_t group = 0; group < count; group += span)
    {
        T* const aReal = real + group;
        T* const aImag = imag + group;
        T* const bReal = aReal + half;
        T* const bImag = aImag + half;
        for (std::size_t j = 0; j < half; ++j)
        {
            const T tReal = wReal[j] * bReal[j] - wImag[j] * bImag[j];
            const T tImag = wReal[j] * bImag[j] + wImag[j] * bReal[j];
            bReal[j] = aReal[j] - tReal;
            bImag[j] = aImag[j] - tImag;
            aReal[j] = aReal[j] + tReal;
            aImag[j] = aImag[j] + tImag;
        }
    }
}

// FFTW's planner is not thread-safe: every plan of this code is made under
// this one lock, and FFTW is told to take its own planner lock too, since other
// code in the host's process (another plug-in) may plan with the same library.
// Executing a plan on new arrays is thread-safe, so plans are shared.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    static std::once_flag threadSafePlanner;
    std::call_once(threadSafePlanner, [] { fftw_make_planner_thread_safe(); });
    return mutex;
}

// FFTW's double-precision calls, by the names the sample type's code uses.
template <typename T>
struct Fftw;

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Dimension = fftw_iodim;
    static void* allocate(std::size_t count) { return fftw_malloc(count * sizeof(double)); }
    static void release(void* memory) { fftw_free(memory); }
    static Plan plan(const Dimension* dimension, double* ri, double* ii, double* ro, double* io, unsigned flags)
    {
        return fftw_plan_guru_split_dft(1, dimension, 0, nullptr, ri, ii, ro, io, flags);
    }
    static void destroy(Plan plan) { fftw_destroy_plan(plan); }
    static void execute(Plan plan, const double* ri, const double* ii, double* ro, double* io)
    {
        // FFTW does not write the inputs of a plan made with FFTW_PRESERVE_INPUT.
        fftw_execute_split_dft(plan, const_cast<double*>(ri), const_cast<double*>(ii), ro, io);
    }
};

// The forward split-complex plan of `length` values, made on first request and
// kept until process exit (a few distinct lengths per process). Planned for
// unaligned arrays, so one plan serves every caller's arrays and the result does
// not depend on where they lie; estimated, never timed, so it is the same plan
// on every run.
// The plans made so far, by length; destroyed at process exit (or when the
// plug-in's library is unloaded), when no design runs any more.
template <typename T>
struct KeptPlans : std::map<std::size_t, typename Fftw<T>::Plan>
{
    ~KeptPlans()
    {
        const std::lock_guard<std::mutex> lock(plannerMutex());
        for (const auto& entry : *this)
            Fftw<T>::destroy(entry.second);
    }
};

template <typename T>
typename Fftw<T>::Plan forwardPlan(std::size_t length)
{
    auto& mutex = plannerMutex(); // made first, so it outlives the plans
    static KeptPlans<T> plans;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = plans.find(length);
    if (found != plans.end())
        return found->second;

    // FFTW_ESTIMATE never touches the arrays; they only give the planner its pointers.
    T* const scratch = static_cast<T*>(Fftw<T>::allocate(4 * length));
    const typename Fftw<T>::Dimension dimension{static_cast<int>(length), 1, 1};
    const auto plan = Fftw<T>::plan(&dimension, scratch, scratch + length, scratch + 2 * length, scratch + 3 * length,
                                    FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_PRESERVE_INPUT);
    Fftw<T>::release(scratch);
    plans.emplace(length, plan);
    return plan;
}

} // namespace

template <typename T>
ComplexFftPlan<T>::ComplexFftPlan(std::size_t length, T angle)
    : transformLength(isTransformLength(length) ? length : 0), forward(angle < 0)
{
    if (transformLength == 0)
        return;
    if constexpr (std::is_same_v<T, double>)
    {
        fftwPlan = forwardPlan<T>(transformLength);
        return;
    }

    twiddleReal.resize(transformLength - 1);
    twiddleImag.resize(transformLength - 1);
    // Each stage turns w from 1 by angle/span after every butterfly of a group.
    for (std::size_t span = 2; span <= transformLength; span *= 2)
    {
        const std::size_t half = span / 2;
        const T theta = angle / static_cast<T>(span);
        const T halfSine = static_cast<T>(std::sin(static_cast<double>(theta) * 0.5));
        const T alpha = T(2) * halfSine * halfSine;
        const T beta = std::sin(theta);
        T wReal = 1;
        T wImag = 0;
        for (std::size_t j = 0; j < half; ++j)
        {
            twiddleReal[half - 1 + j] = wReal;
            twiddleImag[half - 1 + j] = wImag;
            const T nextReal = wReal - (alpha * wReal + beta * wImag);
            wImag = wImag - (alpha * wImag - beta * wReal);
            wReal = nextReal;
        }
    }
}

template <typename T>
bool ComplexFftPlan<T>::transform(const T* realInBegin, const T* realInEnd, const T* imagInBegin, const T* imagInEnd,
                                  T* realOutBegin, T* realOutEnd, T* imagOutBegin, T* imagOutEnd) const
{
    const std::size_t length = transformLength;
    const auto size = static_cast<std::ptrdiff_t>(length);
    if (length == 0 || realInEnd - realInBegin != size || imagInEnd - imagInBegin != size ||
        realOutEnd - realOutBegin != size || imagOutEnd - imagOutBegin != size)
        return false;

    if constexpr (std::is_same_v<T, double>)
    {
        const auto plan = static_cast<typename Fftw<T>::Plan>(const_cast<void*>(fftwPlan));
        // The other direction is the forward transform with real and imaginary parts swapped on both sides.
        if (forward)
            Fftw<T>::execute(plan, realInBegin, imagInBegin, realOutBegin, imagOutBegin);
        else
            Fftw<T>::execute(plan, imagInBegin, realInBegin, imagOutBegin, realOutBegin);
        return true;
    }

    // Bit-reversed copy.
    std::size_t reversed = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        realOutBegin[i] = realInBegin[reversed];
        imagOutBegin[i] = imagInBegin[reversed];
        std::size_t bit = length / 2;
        while ((reversed & bit) != 0)
        {
            reversed ^= bit;
            bit /= 2;
        }
        reversed |= bit;
    }

    const auto stage = [&](T* real, T* imag, std::size_t count, std::size_t span) {
        runStage(real, imag, count, span, twiddleReal.data() + span / 2 - 1, twiddleImag.data() + span / 2 - 1);
    };
    const std::size_t blockLength = std::min(length, cacheBlockLength);
    for (std::size_t block = 0; block < length; block += blockLength)
        for (std::size_t span = 2; span <= blockLength; span *= 2)
            stage(realOutBegin + block, imagOutBegin + block, blockLength, span);
    for (std::size_t span = 2 * blockLength; span <= length; span *= 2)
        stage(realOutBegin, imagOutBegin, length, span);
    return true;
}
template <typename T>
bool complex_fft(const T* realInBegin, const T* realInEnd, const T* imagInBegin, const T* imagInEnd, T* realOutBegin,
                 T* realOutEnd, T* imagOutBegin, T* imagOutEnd, T angle)
{
    const auto length = static_cast<std::size_t>(std::max<std::ptrdiff_t>(realInEnd - realInBegin, 0));
    if (!isTransformLength(length))
        return false;
    return ComplexFftPlan<T>(length, angle)
        .transform(realInBegin, realInEnd, imagInBegin, imagInEnd, realOutBegin, realOutEnd, imagOutBegin, imagOutEnd);
}

template bool complex_fft<float>(const float*, const float*, const float*, const float*, float*, float*, float*, float*,
                                 float);
template bool complex_fft<double>(const double*, const double*, const double*, const double*, double*, double*, double*,
                                  double*, double);
template class ComplexFftPlan<float>;
template class ComplexFftPlan<double>;

} // namespace vq::filter::crossover
