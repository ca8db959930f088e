#pragma once

// Resets a TCP connection of this process, found by its local and remote ports: the peer sees
// "connection reset" instead of an answer. Called from the server thread that owns the
// connection, which then fails to write and closes it as usual.

namespace adnet {

// Returns false when no socket of the process has those ports.
bool resetConnection(int localPort, int remotePort);

}  // namespace adnet
