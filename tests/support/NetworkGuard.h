#pragma once

#include <initializer_list>

namespace vq::test::NetworkGuard {

/**
 * Proves that tests stay off the network. The executable that links this
 * file takes the C library's socket, connect and getaddrinfo: every internet
 * socket (IPv4 or IPv6), every connection to an address outside the loopback
 * interface and every name lookup is counted (Unix-domain sockets, such as
 * the X display's, are not). install() adds a GoogleTest listener that fails
 * each test which opened an internet socket or looked up a name, except the
 * named ones (full names, "Suite.Test"), and fails every test, named or not,
 * that connected anywhere but to 127.0.0.1 or ::1. An X client without a
 * display named in DISPLAY tries TCP to localhost, which counts as well: the
 * window tests run under a virtual display of their own (run-under-xvfb.sh).
 *
 * Threads: the counting is atomic; install() before RUN_ALL_TESTS.
 */
void install(std::initializer_list<const char*> loopbackTests);

/** Internet sockets opened and names looked up so far by the process. */
int reachesForTheNetwork();
/** Connections to anything but the loopback interface so far. */
int connectionsBeyondLoopback();

} // namespace vq::test::NetworkGuard
