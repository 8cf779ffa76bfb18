#pragma once

namespace vq::jp::orvane3 {

/**
 * The settings panel's offline-render choice from the last time a crossover
 * quality locked the row at OFF, given back when the lock ends. The processor
 * keeps it, so it outlives the panel; it is not part of the state.
 *
 * Threads: message thread.
 */
struct SavedOfflineRenderChoice
{
    /** The OFF button's state when the row was locked. */
    bool off = false;
    /** Whether `off` holds the choice of a lock that no unlock has given back yet. */
    bool saved = false;
};

} // namespace vq::jp::orvane3
