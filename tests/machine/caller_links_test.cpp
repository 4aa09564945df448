// The caller on an inherited telnet socket, a connect-back socket, and
// standard input and output.
#include "machine/caller_links.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "machine/errors.h"
#include "tests/support/fake_line.h"
#include "tests/support/read_until.h"

namespace machine {
namespace {

using test_support::FakeLine;
using test_support::ReadLine;

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb';

std::string S(std::initializer_list<char> bytes) {
  return std::string(bytes);
}

// Reads from `fd` until `n` bytes have come or a second has passed.
std::string ReadPeer(int fd, size_t n) {
  std::string out;
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) break;
    char buf[4096];
    ssize_t got = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

void WritePeer(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Everything the line gives within a second, until `n` bytes have come.

bool CarrierLostWithin(CallerLine& line) {
  for (int i = 0; i < 100 && line.Carrier(); ++i) usleep(10000);
  return !line.Carrier();
}

class IgnoreSigpipe : public ::testing::Test {
 protected:
  void SetUp() override { old_ = std::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { std::signal(SIGPIPE, old_); }
  void (*old_)(int) = nullptr;
};

// ---- inherited telnet socket ----

class TelnetSocket : public IgnoreSigpipe {
 protected:
  void SetUp() override {
    IgnoreSigpipe::SetUp();
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door_fd_ = sv[0];
    client_ = sv[1];
  }
  void TearDown() override {
    if (client_ >= 0) ::close(client_);
    IgnoreSigpipe::TearDown();
  }
  // The client's side: takes the door's opening offers off the wire.
  std::unique_ptr<CallerLine> Adopt() {
    auto line = AdoptTelnetSocket(door_fd_);
    greeting_ = ReadPeer(client_, 15);
    return line;
  }
  int door_fd_ = -1;
  int client_ = -1;
  std::string greeting_;
};

TEST_F(TelnetSocket, OffersEchoAndSgaThenCarriesBytesBothWays) {
  auto line = Adopt();
  EXPECT_NE(greeting_.find(S({IAC, WILL, 1})), std::string::npos);
  EXPECT_NE(greeting_.find(S({IAC, WILL, 3})), std::string::npos);
  EXPECT_TRUE(line->Carrier());
  EXPECT_EQ(line->PollFd(), door_fd_);

  // A name with 0xFF in it goes out with the byte doubled.
  line->Write(S({'\x1b', '[', 'm', 'J', IAC, 'o', '\r', '\n'}));
  EXPECT_EQ(ReadPeer(client_, 9), S({'\x1b', '[', 'm', 'J', IAC, IAC, 'o', '\r', '\n'}));

  // The client agrees, asks for a terminal type, types y Enter (CR NUL) and
  // a 255 of its own: only the data is read, and the refusal goes back.
  WritePeer(client_, S({IAC, DO, 1, IAC, DO, 24, 'y', '\r', '\0', IAC, IAC}));
  EXPECT_EQ(ReadLine(*line, 3), S({'y', '\r', IAC}));
  EXPECT_EQ(ReadPeer(client_, 3), S({IAC, WONT, 24}));
  EXPECT_EQ(line->BytesWaiting(), 0);
  EXPECT_EQ(line->ReadByte(), std::nullopt);
}

TEST_F(TelnetSocket, OnlyNegotiationsGiveNoBytes) {
  auto line = Adopt();
  WritePeer(client_, S({IAC, WILL, 31, IAC, DO}));  // the second cut off mid-command
  EXPECT_EQ(ReadLine(*line, 1), "");
  EXPECT_EQ(ReadPeer(client_, 3), S({IAC, DONT, 31}));  // answered as the door reads
  WritePeer(client_, S({3, 'k'}));
  EXPECT_EQ(ReadLine(*line, 1), "k");
  EXPECT_EQ(ReadPeer(client_, 3), "");  // DO SGA agreed to the door's own offer: no answer
}

TEST_F(TelnetSocket, KeysBeforeAHangUpAreReadThenCarrierIsLost) {
  auto line = Adopt();
  WritePeer(client_, "q\r");
  ::close(client_);
  client_ = -1;
  EXPECT_EQ(ReadLine(*line, 2), "q\r");
  EXPECT_TRUE(CarrierLostWithin(*line));
  EXPECT_EQ(line->PollFd(), -1);  // so a wait on it cannot spin
  EXPECT_NO_THROW(line->Write("after the hang-up"));
  EXPECT_NO_THROW(line->Close());
}

TEST_F(TelnetSocket, WriteToAClosedPeerIsCarrierLossNotAnError) {
  auto line = Adopt();
  ::close(client_);
  client_ = -1;
  EXPECT_NO_THROW(line->Write(std::string(100000, 'x')));
  EXPECT_FALSE(line->Carrier());
}

TEST(AdoptTelnetSocket, RejectsWhatIsNoConnectedSocket) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  int unconnected = ::socket(AF_INET, SOCK_STREAM, 0);
  int datagram = ::socket(AF_INET, SOCK_DGRAM, 0);
  int closed = ::dup(0);
  ::close(closed);
  for (int fd : {-1, closed, 987, pipe_fds[0], unconnected, datagram}) {
    EXPECT_THROW(AdoptTelnetSocket(fd), FileError) << "descriptor " << fd;
  }
  for (int fd : {pipe_fds[0], pipe_fds[1], unconnected, datagram}) ::close(fd);
}

// ---- TCP: connect-back, and a reset ----

class Listener : public IgnoreSigpipe {
 protected:
  void SetUp() override {
    IgnoreSigpipe::SetUp();
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listen_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listen_, 4), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
  }
  void TearDown() override {
    if (peer_ >= 0) ::close(peer_);
    if (listen_ >= 0) ::close(listen_);
    IgnoreSigpipe::TearDown();
  }
  void Accept() {
    peer_ = ::accept(listen_, nullptr, nullptr);
    ASSERT_GE(peer_, 0);
  }
  // Closes the peer with a reset instead of an orderly end.
  void Reset() {
    linger l{1, 0};
    ::setsockopt(peer_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(peer_);
    peer_ = -1;
  }
  int listen_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

TEST_F(Listener, ConnectBackCarriesPlainBytes) {
  auto line = ConnectSocketLine("", port_);
  Accept();
  EXPECT_TRUE(line->Carrier());
  // Plain bytes: nothing offered, 0xFF not doubled, IAC not interpreted.
  line->Write(S({'A', IAC, 'B'}));
  EXPECT_EQ(ReadPeer(peer_, 4), S({'A', IAC, 'B'}));
  WritePeer(peer_, S({IAC, DO, 1, '\r', '\0', '\n'}));
  EXPECT_EQ(ReadLine(*line, 6), S({IAC, DO, 1, '\r', '\0', '\n'}));
  ::close(peer_);
  peer_ = -1;
  EXPECT_TRUE(CarrierLostWithin(*line));
  EXPECT_EQ(line->PollFd(), -1);
}

TEST_F(Listener, HostByNameAndNumber) {
  for (const char* host : {"localhost", "127.0.0.1"}) {
    auto line = ConnectSocketLine(host, port_);
    Accept();
    WritePeer(peer_, "hi");
    EXPECT_EQ(ReadLine(*line, 2), "hi") << host;
    ::close(peer_);
    peer_ = -1;
  }
}

TEST_F(Listener, ResetIsCarrierLoss) {
  auto line = ConnectSocketLine("127.0.0.1", port_);
  Accept();
  Reset();
  EXPECT_TRUE(CarrierLostWithin(*line));
  EXPECT_NO_THROW(line->Write("x"));
  EXPECT_EQ(line->PollFd(), -1);
}

TEST_F(Listener, NothingListeningOrNoSuchPlaceIsFileError) {
  ::close(listen_);
  listen_ = -1;
  EXPECT_THROW(ConnectSocketLine("127.0.0.1", port_), FileError);
  EXPECT_THROW(ConnectSocketLine("127.0.0.1", 0), FileError);
  EXPECT_THROW(ConnectSocketLine("127.0.0.1", 70000), FileError);
  EXPECT_THROW(ConnectSocketLine("no-such-host.invalid", 23), FileError);
}

// ---- standard input and output ----

// Puts `in` and `out` on descriptors 0 and 1 for the test and gives the
// originals back after it. Assertions that print go after Restore().
class StdioSwap : public IgnoreSigpipe {
 protected:
  void Swap(int in, int out) {
    saved_in_ = ::dup(0);
    saved_out_ = ::dup(1);
    ::dup2(in, 0);
    ::dup2(out, 1);
  }
  void Restore() {
    if (saved_in_ < 0) return;
    ::dup2(saved_in_, 0);
    ::dup2(saved_out_, 1);
    ::close(saved_in_);
    ::close(saved_out_);
    saved_in_ = saved_out_ = -1;
  }
  void TearDown() override {
    Restore();
    IgnoreSigpipe::TearDown();
  }
  int saved_in_ = -1, saved_out_ = -1;
};

// A BBS's pseudo-terminal: line mode with echo on, as it starts.
TEST_F(StdioSwap, TerminalIsRawForTheRunAndRestoredAfter) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  ASSERT_TRUE(before.c_lflag & ECHO);

  termios during{}, after_close{}, after_destructor{};
  std::string out_seen, in_seen;
  bool carrier_while_open = false, carrier_after_hang_up = true;
  Swap(slave, slave);
  {
    auto line = StdioLine();
    ::tcgetattr(slave, &during);
    line->Write("\xdb\xb0\n");  // raw: no LF to CR LF, high bytes intact
    out_seen = ReadPeer(master, 3);
    WritePeer(master, "n\r\x03");  // no line editing, no signal from Ctrl+C
    in_seen = ReadLine(*line, 3);
    carrier_while_open = line->Carrier();
    line->Close();
    ::tcgetattr(slave, &after_close);
    ::tcsetattr(slave, TCSANOW, &during);
  }
  ::tcgetattr(slave, &after_destructor);
  Restore();

  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_oflag & OPOST);
  EXPECT_FALSE(during.c_iflag & ICRNL);
  EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
  EXPECT_EQ(out_seen, "\xdb\xb0\n");
  EXPECT_EQ(in_seen, "n\r\x03");
  EXPECT_TRUE(carrier_while_open);
  EXPECT_EQ(after_close.c_lflag, before.c_lflag);
  EXPECT_EQ(after_close.c_iflag, before.c_iflag);
  EXPECT_EQ(after_close.c_oflag, before.c_oflag);
  // Close already gave the terminal back: the destructor does not do it
  // a second time over what came since.
  EXPECT_EQ(after_destructor.c_lflag, during.c_lflag);

  // The destructor alone restores too.
  ::tcsetattr(slave, TCSANOW, &before);
  Swap(slave, slave);
  { auto line = StdioLine(); }
  termios after_destructor_only{};
  ::tcgetattr(slave, &after_destructor_only);
  Restore();
  // The BBS closing its side is a hang-up.
  Swap(slave, slave);
  {
    auto line = StdioLine();
    ::close(master);
    carrier_after_hang_up = !CarrierLostWithin(*line);
  }
  Restore();
  ::close(slave);
  EXPECT_EQ(after_destructor_only.c_lflag, before.c_lflag);
  EXPECT_FALSE(carrier_after_hang_up);
}

TEST_F(StdioSwap, PipesEndOfInputAndClosedOutputAreCarrierLoss) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  WritePeer(in[1], "1\r");
  ::close(in[1]);

  std::string keys, written;
  bool carrier_with_keys = false, carrier_after_keys = true, carrier_after_write = true;
  int poll_fd = 0;
  Swap(in[0], out[1]);
  {
    auto line = StdioLine();
    carrier_with_keys = line->Carrier();  // the keys before the end are still read
    keys = ReadLine(*line, 2);
    carrier_after_keys = line->Carrier();
    poll_fd = line->PollFd();
    line->Write("bye");
    written = ReadPeer(out[0], 3);
  }
  ::close(out[0]);
  {
    auto line = StdioLine();
    line->Write("to nobody");
    carrier_after_write = line->Carrier();
  }
  Restore();
  ::close(in[0]);
  ::close(out[1]);
  EXPECT_TRUE(carrier_with_keys);
  EXPECT_EQ(keys, "1\r");
  EXPECT_FALSE(carrier_after_keys);
  EXPECT_EQ(poll_fd, -1);
  EXPECT_EQ(written, "bye");
  EXPECT_FALSE(carrier_after_write);
}

}  // namespace
}  // namespace machine
