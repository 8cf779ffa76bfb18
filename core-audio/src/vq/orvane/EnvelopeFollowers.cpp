#include "vq/orvane/EnvelopeFollowers.h"

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

#include <algorithm>

namespace vq::orvane {

namespace {

/**
 * Groups × lanes followers in one pass over the block: lane j follows row j,
 * or the last row again where there are fewer rows (it writes the same values
 * to the same places).
 */
template <typename T, std::size_t Groups>
struct FollowerKernel
{
    using V = simd::Vector<T>;
    static constexpr std::size_t lanes = simd::lanes<T>;
    static constexpr std::size_t width = Groups * lanes;

    static VQ_SIMD_INLINE void run(const EnvelopeRow<T>* rows, std::size_t count, std::size_t length) noexcept
    {
        const T* x[width];
        const T* a[width];
        const T* r[width];
        T* e[width];
        V s[Groups];
        for (std::size_t j = 0; j < width; ++j)
        {
            const EnvelopeRow<T>& row = rows[std::min(j, count - 1)];
            x[j] = row.detector;
            a[j] = row.attack;
            r[j] = row.release;
            e[j] = row.envelope;
            s[j / lanes][j % lanes] = *row.state;
        }
        for (std::size_t k = 0; k < length; ++k)
            for (std::size_t g = 0; g < Groups; ++g)
            {
                V input, attack, release;
                for (std::size_t l = 0; l < lanes; ++l)
                {
                    input[l] = x[g * lanes + l][k];
                    attack[l] = a[g * lanes + l][k];
                    release[l] = r[g * lanes + l][k];
                }
                const V m = input < T(0) ? -input : input;
                // The form of (s − m)·g + m whose only operations waiting on the previous s are one
                // product and one sum; both candidates are formed and a lane-wise selection picks one.
                const V attacking = s[g] * attack + m * (T(1) - attack);
                const V releasing = s[g] * release + m * (T(1) - release);
                s[g] = m > s[g] ? attacking : releasing;
                for (std::size_t l = 0; l < lanes; ++l)
                    e[g * lanes + l][k] = s[g][l];
            }
        for (std::size_t j = 0; j < count; ++j)
            *rows[j].state = s[j / lanes][j % lanes];
    }
};

/** At most this many groups of lanes in one pass (sixteen followers of either type). */
template <typename T>
constexpr std::size_t maxGroups = 16 / simd::lanes<T>;

} // namespace

template <typename T>
void follow_envelopes(const EnvelopeRow<T>* rows, std::size_t count, std::size_t length) noexcept
{
    constexpr std::size_t lanes = simd::lanes<T>;
    while (count > 0)
    {
        const std::size_t groups = std::min((count + lanes - 1) / lanes, maxGroups<T>);
        const std::size_t taken = std::min(count, groups * lanes);
        switch (groups)
        {
        case 1:
            simd::run<FollowerKernel<T, 1>>(rows, taken, length);
            break;
        case 2:
            simd::run<FollowerKernel<T, 2>>(rows, taken, length);
            break;
        case 3:
            simd::run<FollowerKernel<T, 3>>(rows, taken, length);
            break;
        default:
            simd::run<FollowerKernel<T, 4>>(rows, taken, length);
            break;
        }
        rows += taken;
        count -= taken;
    }
}

template void follow_envelopes<float>(const EnvelopeRow<float>*, std::size_t, std::size_t) noexcept;
template void follow_envelopes<double>(const EnvelopeRow<double>*, std::size_t, std::size_t) noexcept;

} // namespace vq::orvane
