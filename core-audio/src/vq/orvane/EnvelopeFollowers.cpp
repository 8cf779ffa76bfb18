#include "vq/orvane/EnvelopeFollowers.h"

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

#include <algorithm>
#include <type_traits>

namespace vq::orvane {

namespace {

/** Four lanes of T: one follower each. */
template <typename T>
using Four = std::conditional_t<sizeof(T) == sizeof(float), simd::float4, simd::double4>;

/** Rows r0 … r3 (four samples each) as four vectors of one sample each, the rows in the lanes. */
template <typename V>
VQ_SIMD_INLINE void transpose(V& r0, V& r1, V& r2, V& r3)
{
    const V t0 = simd::shuffle<0, 4, 1, 5>(r0, r1);
    const V t1 = simd::shuffle<2, 6, 3, 7>(r0, r1);
    const V t2 = simd::shuffle<0, 4, 1, 5>(r2, r3);
    const V t3 = simd::shuffle<2, 6, 3, 7>(r2, r3);
    r0 = simd::shuffle<0, 1, 4, 5>(t0, t2);
    r1 = simd::shuffle<2, 3, 6, 7>(t0, t2);
    r2 = simd::shuffle<0, 1, 4, 5>(t1, t3);
    r3 = simd::shuffle<2, 3, 6, 7>(t1, t3);
}

/**
 * One step of four followers towards m = |x|: s·g + m·(1 − g), the form of (s − m)·g + m whose
 * only operations waiting on the previous s are one product and one sum; both candidates are
 * formed and a lane-wise selection picks the attack where m is above s.
 */
template <typename T, typename V>
VQ_SIMD_INLINE V follower_step(V s, V x, V attack, V release)
{
    const V m = x < T(0) ? -x : x;
    const V attacking = s * attack + m * (T(1) - attack);
    const V releasing = s * release + m * (T(1) - release);
    return m > s ? attacking : releasing;
}

/**
 * Four followers in one pass over the block: lane j follows row j, or the last row again where
 * there are fewer rows (it writes the same values to the same places). Four samples at a time,
 * each row's four loaded at once and turned so that one vector holds one sample of the four rows;
 * the last samples of the block one by one. (More followers per pass would overlap more steps,
 * but the rows of one block lie a power of two apart, so more rows at once evict one another
 * from the cache: four per pass is the fastest.)
 */
template <typename T>
struct FollowerKernel
{
    using V = Four<T>;
    static constexpr std::size_t lanes = 4;

    static VQ_SIMD_INLINE void run(const EnvelopeRow<T>* rows, std::size_t count, std::size_t length) noexcept
    {
        const T* x[lanes];
        const T* a[lanes];
        const T* r[lanes];
        T* e[lanes];
        V s;
        for (std::size_t j = 0; j < lanes; ++j)
        {
            const EnvelopeRow<T>& row = rows[std::min(j, count - 1)];
            x[j] = row.detector;
            a[j] = row.attack;
            r[j] = row.release;
            e[j] = row.envelope;
            s[j] = *row.state;
        }
        std::size_t k = 0;
        for (; k + lanes <= length; k += lanes)
        {
            V x0 = simd::load_as<V>(x[0] + k), x1 = simd::load_as<V>(x[1] + k);
            V x2 = simd::load_as<V>(x[2] + k), x3 = simd::load_as<V>(x[3] + k);
            V a0 = simd::load_as<V>(a[0] + k), a1 = simd::load_as<V>(a[1] + k);
            V a2 = simd::load_as<V>(a[2] + k), a3 = simd::load_as<V>(a[3] + k);
            V r0 = simd::load_as<V>(r[0] + k), r1 = simd::load_as<V>(r[1] + k);
            V r2 = simd::load_as<V>(r[2] + k), r3 = simd::load_as<V>(r[3] + k);
            transpose(x0, x1, x2, x3);
            transpose(a0, a1, a2, a3);
            transpose(r0, r1, r2, r3);
            V e0 = s = follower_step<T>(s, x0, a0, r0);
            V e1 = s = follower_step<T>(s, x1, a1, r1);
            V e2 = s = follower_step<T>(s, x2, a2, r2);
            V e3 = s = follower_step<T>(s, x3, a3, r3);
            transpose(e0, e1, e2, e3);
            simd::store(e[0] + k, e0);
            simd::store(e[1] + k, e1);
            simd::store(e[2] + k, e2);
            simd::store(e[3] + k, e3);
        }
        for (; k < length; ++k)
        {
            const V input = {x[0][k], x[1][k], x[2][k], x[3][k]};
            const V attack = {a[0][k], a[1][k], a[2][k], a[3][k]};
            const V release = {r[0][k], r[1][k], r[2][k], r[3][k]};
            s = follower_step<T>(s, input, attack, release);
            for (std::size_t l = 0; l < lanes; ++l)
                e[l][k] = s[l];
        }
        for (std::size_t j = 0; j < count; ++j)
            *rows[j].state = s[j];
    }
};

} // namespace

template <typename T>
void follow_envelopes(const EnvelopeRow<T>* rows, std::size_t count, std::size_t length) noexcept
{
    for (std::size_t first = 0; first < count; first += FollowerKernel<T>::lanes)
        simd::run<FollowerKernel<T>>(rows + first, std::min(count - first, FollowerKernel<T>::lanes), length);
}

template void follow_envelopes<float>(const EnvelopeRow<float>*, std::size_t, std::size_t) noexcept;
template void follow_envelopes<double>(const EnvelopeRow<double>*, std::size_t, std::size_t) noexcept;

} // namespace vq::orvane
