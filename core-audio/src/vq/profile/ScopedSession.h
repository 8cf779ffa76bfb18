#pragma once

#include "vq/profile/Session.h"

#include <memory>

namespace vq::profile {

/**
 * Installs a session as the calling thread's current session for its scope
 * and restores the previous one when it closes. Allocates nothing (it only
 * copies shared pointers).
 */
class ScopedSession
{
public:
    explicit ScopedSession(const std::shared_ptr<Session>& session);
    ~ScopedSession();

    ScopedSession(const ScopedSession&) = delete;
    ScopedSession& operator=(const ScopedSession&) = delete;

private:
    bool active = false;
    std::shared_ptr<Session> previous;
};

} // namespace vq::profile
