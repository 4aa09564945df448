// The telnet protocol on the door's side of a connection (RFC 854, option
// negotiation after RFC 1143's Q method, simplified to the options we use).
//
// Bytes from the client go in; data bytes and the answers to send back come
// out. The door itself echoes and suppresses go-ahead (ECHO, SGA), and takes
// binary transmission both ways so CP437 passes unchanged; every other option
// is refused. A command, a negotiation or a CR pair may be cut anywhere
// between two reads. Nothing a client sends can reach the data except data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

class Telnet {
 public:
  // Telnet commands and the options negotiated here.
  static constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
  static constexpr uint8_t kSb = 250, kSe = 240;
  static constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3;

  Telnet();

  // What the door offers as the connection opens: WILL ECHO, WILL SGA,
  // DO SGA, WILL BINARY, DO BINARY. Marks those as asked, so the client's
  // agreement is not answered again.
  std::string Greeting();

  // Takes bytes the client sent: appends their data to `data` and what must
  // be sent back to `replies` (already in wire form).
  void Feed(std::string_view in, std::string& data, std::string& replies);

  // Data for the wire: a 0xFF byte is doubled so it is not taken for IAC.
  static std::string Escape(std::string_view data);
  // The same, and until the client has agreed to binary data, a CR that is
  // not part of CR LF is sent as CR NUL (a bare CR is not allowed then).
  std::string Encode(std::string_view data) const;

  // Whether an option is on: ours (WILL) or the client's (DO).
  bool LocalOn(uint8_t option) const { return us_[option] == Side::kYes; }
  bool RemoteOn(uint8_t option) const { return him_[option] == Side::kYes; }

 private:
  enum class State : uint8_t {
    kData,    // plain data
    kCr,      // data, just after a CR: a NUL or LF that follows is dropped
    kIac,     // after IAC
    kOption,  // after IAC and a negotiation verb, waiting for the option
    kSub,     // inside a subnegotiation
    kSubIac,  // inside a subnegotiation, after IAC
  };
  // One side of an option: off, on, or asked for and not yet answered.
  enum class Side : uint8_t { kNo, kYes, kWantYes };

  void Command(uint8_t byte);
  void Negotiate(uint8_t verb, uint8_t option, std::string& replies);
  static bool WeDo(uint8_t option);
  static bool WeAccept(uint8_t option);

  State state_ = State::kData;
  // Whether the byte before the command being read was a CR, so that
  // CR IAC NOP LF is still one Enter.
  bool cr_before_command_ = false;
  uint8_t verb_ = 0;
  std::array<Side, 256> us_{};
  std::array<Side, 256> him_{};
  std::array<uint8_t, 256> answers_{};  // answers sent per option
};

}  // namespace machine
