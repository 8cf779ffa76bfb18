#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vq::profile {

/**
 * A profiling session: a tree of named stage entries and the listeners that
 * are told when the session ends. Each engine owns one and installs it as the
 * audio thread's current session for every processing call (ScopedSession);
 * the stage scopes of the engine (ProfileScope) mark the stages but record
 * nothing, so the tree stays a bare root.
 *
 * Sessions are created off the audio thread and shared through std::shared_ptr;
 * the last reference may go on any thread.
 */
class Session
{
public:
    /** One stage of the tree, with its sub-stages by name. */
    struct Entry
    {
        std::uint64_t calls = 0;
        double seconds = 0.0;
        std::map<std::string, Entry> children;
    };

    /** Told when a session it is attached to ends; owned by that session. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void session_ended(Session& session) = 0;
    };

    /** Takes over `parent` (leaving the argument empty) and copies the current application name. */
    explicit Session(std::shared_ptr<Session> parent = {});
    /** Tells every listener, front to back, then deletes them in the same order. */
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /** Attaches a listener; the session owns it from now on. */
    void add_listener(std::unique_ptr<Listener> listener);

    const Entry& root() const { return rootEntry; }
    const std::string& session_name() const { return name; }
    const std::shared_ptr<Session>& parent_session() const { return parent; }

private:
    Entry rootEntry;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::string name;
    std::shared_ptr<Session> parent;
};

} // namespace vq::profile
