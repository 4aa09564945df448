// The telnet protocol on the door's side: commands and negotiations taken
// out of the client's bytes and answered, data passed on.
#include "machine/telnet.h"

namespace machine {
namespace {

// A client that keeps flipping an option could otherwise draw answers for
// ever; past this many, further negotiation of that option is ignored.
constexpr uint8_t kAnswerBudget = 16;

void Send(std::string& replies, uint8_t verb, uint8_t option) {
  replies.push_back(static_cast<char>(Telnet::kIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

}  // namespace

Telnet::Telnet() {
  us_.fill(Side::kNo);
  him_.fill(Side::kNo);
  answers_.fill(0);
}

std::string Telnet::Greeting() {
  std::string out;
  for (uint8_t option : {kEcho, kSga, kBinary}) {
    if (us_[option] == Side::kNo) {
      us_[option] = Side::kWantYes;
      Send(out, kWill, option);
    }
  }
  for (uint8_t option : {kSga, kBinary}) {
    if (him_[option] == Side::kNo) {
      him_[option] = Side::kWantYes;
      Send(out, kDo, option);
    }
  }
  return out;
}

// The options the door performs itself.
bool Telnet::WeDo(uint8_t option) {
  return option == kEcho || option == kSga || option == kBinary;
}

// The options the door lets the client perform. The client's own echo is
// refused: the door echoes, and two echoes would double every key.
bool Telnet::WeAccept(uint8_t option) {
  return option == kSga || option == kBinary;
}

void Telnet::Feed(std::string_view in, std::string& data, std::string& replies) {
  for (unsigned char byte : in) {
    switch (state_) {
      case State::kData:
      case State::kCr:
        if (byte == kIac) {
          cr_before_command_ = state_ == State::kCr;
          state_ = State::kIac;
        } else if (state_ == State::kCr && (byte == '\0' || byte == '\n')) {
          state_ = State::kData;  // CR NUL and CR LF are the one Enter already passed on
        } else {
          data.push_back(static_cast<char>(byte));
          state_ = byte == '\r' ? State::kCr : State::kData;
        }
        break;
      case State::kIac:
        Command(byte);
        if (byte == kIac) data.push_back(static_cast<char>(kIac));
        break;
      case State::kOption:
        Negotiate(verb_, byte, replies);
        state_ = cr_before_command_ ? State::kCr : State::kData;
        break;
      case State::kSub:
        // Nothing of a subnegotiation is kept (no option the door agrees to
        // has one), so however long it runs it costs no memory.
        if (byte == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        if (byte == kIac) {
          state_ = State::kSub;  // an escaped 255 inside it
        } else if (byte == kSe) {
          state_ = cr_before_command_ ? State::kCr : State::kData;
        } else {
          // A command inside a subnegotiation means it was never closed:
          // end it here and act on the command.
          Command(byte);
        }
        break;
    }
  }
}

// The byte after IAC.
void Telnet::Command(uint8_t byte) {
  switch (byte) {
    case kIac:  // a data byte 255; the caller of Command stores it
      state_ = State::kData;
      return;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      verb_ = byte;
      state_ = State::kOption;
      return;
    case kSb:
      state_ = State::kSub;
      return;
    default:
      // NOP, data mark, break, interrupt, abort output, are-you-there,
      // erase character or line, go-ahead, a stray SE, or no command at
      // all: none of them means anything to a door.
      state_ = cr_before_command_ ? State::kCr : State::kData;
      return;
  }
}

void Telnet::Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
  if (answers_[option] >= kAnswerBudget) return;
  const size_t before = replies.size();
  bool ours = verb == kDo || verb == kDont;
  Side& side = ours ? us_[option] : him_[option];
  bool enable = verb == kDo || verb == kWill;
  bool allowed = ours ? WeDo(option) : WeAccept(option);
  uint8_t yes = ours ? kWill : kDo;
  uint8_t no = ours ? kWont : kDont;
  if (enable) {
    switch (side) {
      case Side::kNo:
        if (allowed) {
          side = Side::kYes;
          Send(replies, yes, option);
        } else {
          Send(replies, no, option);
        }
        break;
      case Side::kYes:
        break;  // already on: an answer to an answer is none
      case Side::kWantYes:
        side = Side::kYes;  // the agreement to our own offer
        break;
    }
  } else {
    switch (side) {
      case Side::kNo:
        break;
      case Side::kYes:
        side = Side::kNo;
        Send(replies, no, option);
        break;
      case Side::kWantYes:
        side = Side::kNo;  // our offer refused: no answer to a refusal
        break;
    }
  }
  if (replies.size() != before) ++answers_[option];
}

std::string Telnet::Escape(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (char c : data) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) == kIac) out.push_back(c);
  }
  return out;
}

std::string Telnet::Encode(std::string_view data) const {
  if (LocalOn(kBinary)) return Escape(data);
  std::string out;
  out.reserve(data.size() + 8);
  for (size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    if (static_cast<unsigned char>(data[i]) == kIac) out.push_back(data[i]);
    if (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n')) out.push_back('\0');
  }
  return out;
}

}  // namespace machine
