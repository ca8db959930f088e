/*
 * Finds a socket of this process by walking /proc/self/fd and comparing each socket's local and
 * peer ports, then either aborts the connection with a reset or blocks the calling thread on it.
 * This relies on Linux (/proc and POLLRDHUP). Neither function closes the descriptor; the owning
 * server thread still does. The hold polls in kStopCheckInterval slices, so a set stopping flag is
 * noticed within about 10 ms.
 */
#include "Connections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace adnet {
namespace {

// Returns the port in host byte order for IPv4 and IPv6 addresses, and -1 for any other family,
// such as Unix sockets.
int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

bool socketHasPorts(int fd, int localPort, int remotePort) {
    struct stat status {};
    // Files and pipes are skipped before any socket call; a listening socket fails getpeername and
    // is skipped too.
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return false;
    }
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t localLength = sizeof local;
    socklen_t remoteLength = sizeof remote;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) {
        return false;
    }
    // Only the ports are compared, not the addresses.
    return portOf(local) == localPort && portOf(remote) == remotePort;
}

// NOTE: connecting a TCP socket to AF_UNSPEC disconnects it, and Linux sends an RST for a
// connection that is established; the descriptor stays valid for its owner to close.
void disconnectWithReset(int fd) {
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    connect(fd, &unspecified, sizeof unspecified);
}

// The descriptor of the socket with those ports, or -1.
int findConnection(int localPort, int remotePort) {
    // The unique_ptr with closedir closes the directory on every return path.
    std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir("/proc/self/fd"), closedir);
    if (!directory) {
        return -1;
    }
    while (const dirent* entry = readdir(directory.get())) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips non-numeric entries such as "." and "..", and the descriptor that the directory
        // scan itself holds open.
        if (*end != '\0' || end == entry->d_name || fd == dirfd(directory.get())) {
            continue;
        }
        if (socketHasPorts(static_cast<int>(fd), localPort, remotePort)) {
            return static_cast<int>(fd);
        }
    }
    return -1;
}

constexpr auto kStopCheckInterval = std::chrono::milliseconds(10);

}  // namespace

bool resetConnection(int localPort, int remotePort) {
    const int fd = findConnection(localPort, remotePort);
    if (fd < 0) {
        return false;
    }
    disconnectWithReset(fd);
    return true;
}

// Returns true both when the peer has gone and when stopping was set.
bool holdUntilPeerCloses(int localPort, int remotePort, const std::atomic<bool>& stopping) {
    const int fd = findConnection(localPort, remotePort);
    if (fd < 0) {
        return false;
    }
    while (!stopping) {
        // POLLRDHUP reports the peer's shutdown; POLLHUP, POLLERR and POLLNVAL are reported even
        // though they are not requested.
        pollfd watched{fd, POLLRDHUP, 0};
        const int ready = poll(&watched, 1, static_cast<int>(kStopCheckInterval.count()));
        // EINTR just retries; any other poll error ends the hold.
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
            break;
        }
        // Unread data keeps the descriptor readable, so poll would return at once on every pass;
        // the sleep keeps the loop from spinning.
        if (ready > 0) {
            // More request bytes, which this answer never reads: wait without spinning.
            std::this_thread::sleep_for(kStopCheckInterval);
        }
    }
    return true;
}

}  // namespace adnet
