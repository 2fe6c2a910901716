// What a connected TCP socket still holds of the bytes handed to it: bytes
// that a send accepted are not yet with the peer until the peer's system
// has acknowledged them, so progress counted at the send runs ahead of the
// peer by the socket's whole send buffer.
#pragma once

namespace platform::net {

// Bytes written to the socket that the peer has not acknowledged yet; -1
// when the system cannot tell (not a TCP socket, a closed descriptor), with
// errno in *error.
long long unsentBytes(int fd, int* error = nullptr);

}   // namespace platform::net
