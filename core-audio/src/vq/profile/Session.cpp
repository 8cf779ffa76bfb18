#include "vq/profile/Session.h"

#include "vq/profile/ApplicationName.h"

#include <utility>

namespace vq::profile {

Session::Session(std::shared_ptr<Session> parentSession) : name(application_name()), parent(std::move(parentSession)) {}

Session::~Session()
{
    // A listener that throws here terminates the program (destructors are noexcept).
    for (auto& listener : listeners)
        listener->session_ended(*this);
    for (auto& listener : listeners)
        listener.reset();
    listeners.clear();
    parent.reset();
}

void Session::add_listener(std::unique_ptr<Listener> listener)
{
    listeners.push_back(std::move(listener));
}

} // namespace vq::profile
