#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq::orvane {

/** Biquad coefficients with a0 normalised to 1 (transposed direct form II). */
struct LowPassCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

/**
 * Crest factor of a signal over a sliding window of the last `length`
 * analysed samples — the window maximum of |x| over the window RMS — mapped
 * onto a 0..1 control and smoothed.
 *
 * `process` analyses every decimation-th input sample of the stream (the
 * positions are counted across calls, so any block length works), writes
 * each mapped value, scaled by the upsample ratio, at processing-rate index
 * i·(upsampleRatio/decimation) of the block for analysed input i, leaves the
 * other outputs 0, runs the low-pass over the whole output and clamps it to
 * 0..1. In steady state the smoothed output equals the mapped value.
 *
 * The window always consists of the lap being written (positions 0 …
 * writeIndex) and the rest of the previous lap (positions after it), so its
 * maximum and its sum of squares are those of the current lap so far, kept
 * as running values, combined with those of the previous lap's tail from the
 * next position to the end. Nothing is ever subtracted: the sums of squares
 * are in double, each compensated for the rounding of its additions and
 * formed from the lap's end backwards, so quiet material after loud passages
 * reads its own level, and every sample costs the same few operations.
 *
 * One array of the window length holds |x|: the current lap's before
 * writeIndex, the previous lap's from there on. The tails are not kept for
 * every position. The lap is cut into stretches of stretchLength positions;
 * as each stretch completes, a backward pass over it alone forms its own
 * maximum and compensated sum. When the lap completes, these stretch totals,
 * taken in from the lap's end backwards, give the tail's state (maximum, sum
 * and its correction) at the end of every stretch (a checkpoint), and as the
 * next lap reaches a table's worth of stretches, their tails are formed
 * again, each from the checkpoint at its end and the previous lap's |x|,
 * still in place there (the stretches' chains side by side). So the work of
 * a lap is spread evenly over its samples: no sample pays for a pass over a
 * whole lap. The same operations in the same order give the same bits as
 * tabulating every tail at once from the stretch totals, at a small fraction
 * of its memory. All storage is allocated by `setLength`; `process`, `smooth`
 * and `reset` never allocate.
 *
 * Threads: set-up on the building thread, the rest on the audio thread.
 */
template <typename T>
class CrestTracker
{
public:
    /** The crest factors mapped onto 0..1: `low` gives 0, `high` and above give 1. */
    struct Limits
    {
        T low;
        T high;
    };

    /**
     * Window length L in analysed samples. False for 0, with nothing changed.
     * Otherwise allocates a zeroed window and zeroed tables and starts the
     * analysis afresh, as reset does (the low-pass state is setLowPass's).
     */
    bool setLength(std::uint64_t length);

    /** Low-pass coefficients; the state is zeroed. */
    void setLowPass(const LowPassCoefficients& coefficients);

    /** Zeroes the window, the tables, the running values, the filter state and the stream position. */
    void reset();

    /**
     * Fills `output` (outputLength processing-rate samples) from `input`
     * (inputLength host-rate samples). Leaves `output` untouched unless
     * decimation ≥ 1, upsampleRatio is a whole multiple of it and
     * outputLength·decimation = inputLength·upsampleRatio.
     */
    void process(const T* input, std::size_t inputLength, T* output, std::size_t outputLength, std::uint64_t decimation,
                 std::uint64_t upsampleRatio, Limits limits);

    /**
     * The first half of `process`: the same checks, then the mapped values
     * at their positions and zeros elsewhere, unsmoothed. False, with the
     * output untouched, when the checks fail.
     */
    bool analyse_block(const T* input, std::size_t inputLength, T* output, std::size_t outputLength,
                       std::uint64_t decimation, std::uint64_t upsampleRatio, Limits limits);

    /**
     * analyse_block for two trackers at once, each over its own input of
     * `inputLength` samples into its own output, with one decimation and
     * upsample ratio (the attack and release trackers of one channel). When
     * both stand at the same stream position with windows of one length, the
     * two analyses run in one loop, their divisions and square roots side by
     * side in vector lanes, each with the arithmetic it has alone; otherwise
     * one after the other. Either way the same bits as analyse_block for
     * each. False, with both outputs untouched, when the checks fail.
     */
    static bool analyse_blocks(CrestTracker& first, const T* firstInput, T* firstOutput, Limits firstLimits,
                               CrestTracker& second, const T* secondInput, T* secondOutput, Limits secondLimits,
                               std::size_t inputLength, std::size_t outputLength, std::uint64_t decimation,
                               std::uint64_t upsampleRatio);

    /**
     * The second half of `process` for `count` trackers at once: tracker j
     * runs its low-pass over the `length` samples of `signals[j]` in place
     * and clamps them to 0..1. The recursions run side by side in vector
     * lanes, each with the arithmetic it has alone, so the results are the
     * same bit for bit whatever the count or the instruction-set form.
     */
    static void smooth(CrestTracker* const* trackers, T* const* signals, std::size_t count, std::size_t length);

    /**
     * Takes over the whole analysis state of `source` (window, tables, running values, stream
     * position) and its smoother's output: its filter state as it is when both run at one rate,
     * else the steady state of this smoother at the source's output. False, with nothing changed,
     * when the window lengths differ. Copies the window and tables; allocates nothing.
     */
    template <typename S>
    bool carry_from(const CrestTracker<S>& source);

    /** Analyses one sample; returns the crest factor of the window that ends with it. */
    T analyse(T x);

    /** Window length L in analysed samples. */
    std::uint64_t length() const { return windowLength; }

private:
    template <typename>
    friend class CrestTracker;

    /** Positions between checkpoints: a stretch, whose tails form one chain from its end. */
    static constexpr std::size_t stretchLength = 64;
    /** Positions whose tails are formed at once: four stretches, their chains side by side. */
    static constexpr std::size_t tableLength = 4 * stretchLength;

    /** The largest |x| and the compensated sum of squares of a lap from some position to its end. */
    struct Tail
    {
        double sum = 0.0;
        double correction = 0.0;
        T maximum = T(0);
    };

    /**
     * The previous laps' tails from position `next` (below L) on, for two trackers at one position
     * (or one tracker given twice): forms the table's tails where `next` starts a table. Their
     * largest |x| and sums of squares, entry n for tracker n.
     */
    static void read_tails(CrestTracker& first, CrestTracker& second, std::size_t next, T (&maxima)[2],
                           double (&sums)[2]);
    /**
     * For two trackers at one position (or one given twice) whose stretch m has just completed: its
     * own largest |x| and compensated sum, formed from its end backwards.
     */
    static void close_stretches(CrestTracker& first, CrestTracker& second, std::size_t m);
    /**
     * For two trackers whose laps complete together (or one given twice): keeps the checkpoints of
     * the lap just completed (from its stretch totals), starts a new lap at position 0 and forms
     * the tails of its first table.
     */
    static void start_laps(CrestTracker& first, CrestTracker& second);
    /** Forms the previous laps' tails at the positions of table t, for two trackers at one position. */
    static void form_tails(CrestTracker& first, CrestTracker& second, std::size_t t);

    /** Position written next; the current lap holds positions 0 … writeIndex − 1. */
    std::size_t writeIndex = 0;
    /** Window length L. */
    std::uint64_t windowLength = 1;
    /** L entries: |x| of the current lap before writeIndex, of the previous lap from there on. */
    std::vector<T> magnitudes;
    /**
     * Per stretch m of stretchLength positions (the last one may be shorter), the previous lap's
     * tail from the stretch's end on, as its backward pass left it; the last stretch's is empty.
     */
    std::vector<Tail> checkpoints;
    /** Per stretch of the current lap completed so far: its own largest |x| and compensated sum. */
    std::vector<Tail> stretchTotals;
    /**
     * The previous lap's tails at the positions of the table that holds writeIndex + 1 (position
     * t · tableLength + i at entry i): largest |x|, and sum + correction.
     */
    std::vector<T> tableMaxima;
    std::vector<double> tableSums;
    /** The current lap so far: largest |x|, and Σ x² as lapSum + lapCorrection (rounding errors kept). */
    T lapMaximum = T(0);
    double lapSum = 0.0;
    double lapCorrection = 0.0;
    /** Low-pass coefficients and state. */
    LowPassCoefficients lowPass;
    double z1 = 0.0, z2 = 0.0;
    /** Input samples to pass over before the next analysed one (0 ≤ skip < decimation). */
    std::uint64_t skip = 0;
};

} // namespace vq::orvane
