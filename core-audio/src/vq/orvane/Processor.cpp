#include "vq/orvane/Processor.h"

#include "vq/orvane/policy/CenterExtractor.h"
#include "vq/orvane/policy/PingPongBuffer.h"
#include "vq/orvane/v3/FeedbackMgr.h"

namespace vq::orvane {

namespace {

/** Settles a band: no ramp left to run, envelopes at rest, meter extremes cleared. */
template <typename T>
void settle(BandState<T>& band)
{
    for (DetectorChannel<T>& detector : band.detectors)
    {
        detector.blockMaxGain = T(1);
        detector.blockMinGain = T(1);
        detector.inverseRatioPrev = detector.inverseRatioCur;
        detector.thresholdPrev = detector.thresholdCur;
        detector.envelope = T(0);
    }
    band.linkPrev = band.linkCur;
}

} // namespace

template <typename T, typename CentreExtraction, typename Buffering, typename Feedback>
void Processor<T, CentreExtraction, Buffering, Feedback>::reset()
{
    Buffering::reset();
    for (BandState<T>& band : bandStates)
        settle(band);
    Feedback::reset();
    parallelPrev = parallelCur;
    bypassPrev = bypassCur;
    inputGainPrev = inputGainCur;
    outputGainPrev = outputGainCur;
    for (BandState<T>& band : bandStates)
        for (auto& volume : band.volumes)
            volume.prev = volume.cur;
}

template class Processor<float, policy::CenterExtractor<float>, policy::PingPongBuffer<float>, v3::FeedbackMgr<float>>;
template class Processor<double, policy::CenterExtractor<double>, policy::PingPongBuffer<double>,
                         v3::FeedbackMgr<double>>;

} // namespace vq::orvane
