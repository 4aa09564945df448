// The other ways a caller reaches the door on today's BBSes, beside the
// serial port: an inherited telnet socket, a socket the door connects back
// to, and the door's own standard input and output. (UTF-8 on any of them is
// the terminal layer's: term/utf8_line.h.)
#pragma once

#include <memory>
#include <string>

#include "machine/caller_line.h"

namespace machine {

// An already-connected socket inherited from the BBS (its descriptor number),
// on which the door speaks telnet itself (machine/telnet.h). Throws
// FileError when `fd` is not an open, connected stream socket. End of file,
// EPIPE and ECONNRESET are carrier loss, never an error.
std::unique_ptr<CallerLine> AdoptTelnetSocket(int fd);

// Connects to host:port (an empty host is 127.0.0.1; a name or a number) and
// uses the stream as plain bytes. Throws FileError when nothing listens
// there, the port is not 1 to 65535 or the host is unknown.
std::unique_ptr<CallerLine> ConnectSocketLine(const std::string& host, int port);

// The caller on standard input and output (a pseudo-terminal the BBS made, or
// pipes): a terminal is put in raw mode for the run and restored by Close or
// the line's end. End of file or EIO on input is carrier loss.
std::unique_ptr<CallerLine> StdioLine();

}  // namespace machine
