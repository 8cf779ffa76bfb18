/*
 * Counts how the process reaches for the network by defining socket, connect and getaddrinfo with
 * C linkage; each bumps an atomic counter and passes the call on to the next definition, found
 * once through dlsym. Listener takes both counters when a test starts and compares them when it
 * ends, so any call made in between, from any thread, is charged to that test. install,
 * reachesForTheNetwork and connectionsBeyondLoopback read the same two counters.
 */
#include "support/NetworkGuard.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Internet sockets plus name lookups; atomic because the interposed calls can come from any
// thread.
std::atomic<int> reaches{0};
// Connections whose address is not loopback.
std::atomic<int> beyondLoopback{0};

template <typename Function>
Function next(const char* name)
{
    // RTLD_NEXT skips this executable's own definition; looking the name up plainly would find the
    // function itself and recurse.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool isLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
    {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    // So Unix-domain connections never count as beyond loopback.
    return true; // Unix-domain and other local families
}

class Listener : public ::testing::EmptyTestEventListener
{
public:
    explicit Listener(std::initializer_list<const char*> names) : allowed(names.begin(), names.end()) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        reachesAtStart = reaches.load();
        beyondAtStart = beyondLoopback.load();
    }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const std::string name = std::string(info.test_suite_name()) + "." + info.name();
        bool isAllowed = false;
        for (const auto& entry : allowed)
            isAllowed = isAllowed || entry == name;
        // Named tests skip only the reaches check; the loopback check below holds for every test.
        if (!isAllowed)
        {
            EXPECT_EQ(reaches.load() - reachesAtStart, 0) << name << " opened internet sockets or looked up names";
        }
        EXPECT_EQ(beyondLoopback.load() - beyondAtStart, 0) << name << " connected beyond the loopback interface";
    }

private:
    std::vector<std::string> allowed;
    int reachesAtStart = 0;
    int beyondAtStart = 0;
};

} // namespace

// The executable's own definitions come first in symbol lookup, for JUCE's code and for the shared libraries
// (libcurl) alike; each passes the call on to the next definition (the C library's, or a sanitizer's).
extern "C" int socket(int domain, int type, int protocol)
{
    // Static, so dlsym runs once, on the first call.
    static const auto real = next<int (*)(int, int, int)>("socket");
    if (domain == AF_INET || domain == AF_INET6)
        ++reaches;
    return real(domain, type, protocol);
}

extern "C" int connect(int fd, const sockaddr* address, socklen_t length)
{
    static const auto real = next<int (*)(int, const sockaddr*, socklen_t)>("connect");
    // A null address is passed on without being counted.
    if (address != nullptr && !isLoopback(address))
        ++beyondLoopback;
    return real(fd, address, length);
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    static const auto real = next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    // Every lookup counts, numeric ones included.
    ++reaches;
    return real(node, service, hints, result);
}

namespace vq::test::NetworkGuard {

void install(std::initializer_list<const char*> loopbackTests)
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener(loopbackTests));
}

int reachesForTheNetwork()
{
    return reaches.load();
}

int connectionsBeyondLoopback()
{
    return beyondLoopback.load();
}

} // namespace vq::test::NetworkGuard
