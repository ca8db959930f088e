#pragma once

// Acts on a TCP connection of this process, found by its local and remote ports, from the
// server thread that owns it: resets it (the peer sees "connection reset" instead of an answer,
// and the server fails to write and closes it as usual), or holds that thread on it while it
// stays silent.

#include <atomic>

namespace adnet {

// Returns false when no socket of the process has those ports.
bool resetConnection(int localPort, int remotePort);

// Returns once the peer has closed or reset the connection, or once `stopping` holds; false at
// once when no socket of the process has those ports.
bool holdUntilPeerCloses(int localPort, int remotePort, const std::atomic<bool>& stopping);

}  // namespace adnet
