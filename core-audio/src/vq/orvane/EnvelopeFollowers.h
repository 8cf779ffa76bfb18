#pragma once

#include <cstddef>

namespace vq::orvane {

/**
 * The buffers of one envelope follower (one channel of one band) over a
 * block: its detector input, its attack and release coefficients per sample,
 * the envelope it writes, and its state, read before the block and written
 * after it.
 */
template <typename T>
struct EnvelopeRow
{
    const T* detector = nullptr;
    const T* attack = nullptr;
    const T* release = nullptr;
    T* envelope = nullptr;
    T* state = nullptr;
};

/**
 * Runs `count` envelope followers over `length` samples each. Every follower
 * steps towards m = |x| as s·g + m·(1 − g), with the attack coefficient where
 * m is above the envelope and the release coefficient otherwise, and writes
 * every new envelope.
 *
 * The recursion waits on its own previous value, so the followers run four
 * side by side in vector lanes and the processor overlaps their steps. Each
 * lane performs exactly the operations a follower alone would, so the result
 * is the same bit for bit whatever the count, the grouping or the
 * instruction-set form. A row may not share its envelope or state with
 * another row.
 *
 * Allocates nothing; safe on the audio thread.
 */
template <typename T>
void follow_envelopes(const EnvelopeRow<T>* rows, std::size_t count, std::size_t length) noexcept;

} // namespace vq::orvane
