/*
 * Swaps a session into the slot current_session() returns while this object lives, and puts the
 * slot's previous session back when it is destroyed.
 */
#include "vq/profile/ScopedSession.h"

#include "vq/profile/CurrentSession.h"

namespace vq::profile {

ScopedSession::ScopedSession(const std::shared_ptr<Session>& session)
{
    std::shared_ptr<Session>& slot = current_session();
    previous = slot;
    slot = session;
    active = true;
}

ScopedSession::~ScopedSession()
{
    if (active)
    {
        current_session() = previous;
        active = false;
    }
    previous.reset();
}

} // namespace vq::profile
