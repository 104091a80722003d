/*
 * Checks the two things that keep program instances apart: a start lock with one holder at a time,
 * and a loopback port refused while another socket listens on it. The helpers play the other
 * program with a real listening socket and with lock attempts made on a thread of their own. The
 * port test puts its listener in an inner scope, so the same questions are asked while the socket
 * is open and again after the destructor has closed it.
 */
#include "platform/Process.h"

#include <future>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace platform;
using namespace std::chrono_literals;

namespace {

/// A plain listener on an ephemeral port of 127.0.0.1, as another program would hold one.
class Listener {
public:
    Listener() {
#ifdef _WIN32
        // Winsock has to be started in the process before its first socket call.
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(socket_, 1), 0);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        // The address was bound with port 0, so the system chose a free one, which getsockname has
        // just written back in network byte order.
        port = ntohs(address.sin_port);
    }
    ~Listener() {
#ifdef _WIN32
        closesocket(socket_);
#else
        ::close(socket_);
#endif
    }

    std::uint16_t port = 0;

private:
#ifdef _WIN32
    SOCKET socket_;
#else
    int socket_;
#endif
};

/// Wine names no process as the owner of a socket.
bool tellsSocketOwners() {
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
#else
    return true;
#endif
}

// Gives false when the StartLock constructor throws because patience ran out; a lock that was had
// is released again on return.
bool canLock(std::chrono::milliseconds patience) {
    // From another thread: a Windows mutex is had again by the thread that holds it.
    return std::async(std::launch::async,
                      [patience] {
                          try {
                              const StartLock lock(patience);
                              return true;
                          } catch (const std::system_error&) {
                              return false;
                          }
                      })
        .get();
}

} // namespace

TEST(StartLock, IsHeldByOneAtATime) {
    std::optional<StartLock> held(std::in_place, 1s);
    EXPECT_FALSE(canLock(100ms));

    auto waiting = std::async(std::launch::async, [] { return canLock(10s); });
    // Time for the other thread to start waiting, so that the reset below is what lets it in.
    std::this_thread::sleep_for(100ms);
    held.reset();
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(canLock(100ms));
}

TEST(LocalPort, IsRefusedWhileAListenerHoldsItWhichTheTableNames) {
    ProcessTable& processes = ProcessTable::system();
    std::uint16_t port = 0;
    {
        const Listener listener;
        port = listener.port;
        EXPECT_EQ(localPortRefusal(Loopback::IPv4, port), std::errc::address_in_use);
        EXPECT_EQ(processes.listensOn(processes.currentId(), Loopback::IPv4, port), tellsSocketOwners());
        EXPECT_FALSE(processes.listensOn(processes.currentId(), Loopback::IPv6, port));
    }
    EXPECT_FALSE(localPortRefusal(Loopback::IPv4, port));
    EXPECT_FALSE(processes.listensOn(processes.currentId(), Loopback::IPv4, port));
}
