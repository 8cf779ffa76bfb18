/*
 * Each thread gets its own slot, returned by reference so callers can install a session.
 */
#include "vq/profile/CurrentSession.h"

namespace vq::profile {

std::shared_ptr<Session>& current_session()
{
    thread_local std::shared_ptr<Session> slot;
    return slot;
}

} // namespace vq::profile
