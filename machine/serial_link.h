// The caller's serial line on a Linux terminal device.
//
// "COM1", "COM2", ... name /dev/ttyS0, /dev/ttyS1, ...; a name starting with
// "/" is the device itself, so a pseudo-terminal can stand in for the modem.
// The line is raw, never waits on the modem's handshake lines, and leaves DTR
// up when closed so the modem keeps the call for the BBS. Carrier is the DCD
// line where the device has modem lines; on one without them (a
// pseudo-terminal) it is "the other end is still open".
#pragma once

#include <memory>
#include <string>

#include "machine/caller_line.h"

namespace machine {

// The device path a port name stands for; any other name is FileError 64.
std::string SerialDevicePath(const std::string& port_name);

// Opens the port at `speed` bps (300 to 19200) with 8 data bits and no
// parity, or 7 data bits and even parity; one stop bit. Failures throw
// FileError.
std::unique_ptr<CallerLine> OpenSerialLink(const std::string& port_name, int speed,
                                           bool seven_bits_even_parity);

// Takes over the open terminal device `fd` that the BBS passes (DOOR32.SYS
// comm type 1): raw bytes, the speed and framing the BBS set are kept, and
// DTR stays up when the door lets go of it. Close gives the BBS back its
// settings and file flags (HUPCL stays off). Throws FileError when `fd` is no
// open terminal device.
std::unique_ptr<CallerLine> AdoptSerialLine(int fd);

}  // namespace machine
