// The network guard really sees the calls it counts: an internet socket and a (numeric) name lookup count,
// a Unix-domain socket and a connection to the loopback interface do not. Linked into each executable that
// installs the guard, so each proves its own interposition.
#include "support/NetworkGuard.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace guard = vq::test::NetworkGuard;

TEST(NetworkGuard, CountsInternetSocketsAndLookups)
{
    const int reachesBefore = guard::reachesForTheNetwork();
    const int beyondBefore = guard::connectionsBeyondLoopback();

    const int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(local, 0);
    ::close(local);
    EXPECT_EQ(guard::reachesForTheNetwork(), reachesBefore) << "Unix-domain sockets are not counted";

    // A datagram socket "connected" to the loopback interface sends nothing.
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_port = htons(9);
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(udp, reinterpret_cast<const sockaddr*>(&loopback), sizeof(loopback)), 0);
    ::close(udp);
    EXPECT_EQ(guard::reachesForTheNetwork(), reachesBefore + 1);
    EXPECT_EQ(guard::connectionsBeyondLoopback(), beyondBefore);

    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    ASSERT_EQ(::getaddrinfo("127.0.0.1", nullptr, &hints, &found), 0);
    ::freeaddrinfo(found);
    EXPECT_EQ(guard::reachesForTheNetwork(), reachesBefore + 2);
}
