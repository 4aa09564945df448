// The serial link over a pseudo-terminal standing in for the modem.
#include "machine/serial_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "machine/errors.h"

namespace machine {
namespace {

// A pseudo-terminal pair: the test plays the modem on the master side.
class PtyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_path_ = ptsname(master_);
  }
  void TearDown() override { CloseMaster(); }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // Reads from the master until `n` bytes have come or a second has passed.
  std::string ReadMaster(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) break;
      char buf[4096];
      ssize_t got = ::read(master_, buf, sizeof buf);
      if (got <= 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }
  static bool WaitFor(CallerLine& line, int bytes) {
    for (int i = 0; i < 100 && line.BytesWaiting() < bytes; ++i) usleep(10000);
    return line.BytesWaiting() >= bytes;
  }
  struct termios SlaveSettings() {
    int fd = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    struct termios t {};
    EXPECT_GE(fd, 0);
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    ::close(fd);
    return t;
  }

  int master_ = -1;
  std::string slave_path_;
};

TEST_F(PtyFixture, BytesBothWaysUnchanged) {
  auto line = OpenSerialLink(slave_path_, 2400, false);
  EXPECT_TRUE(line->Carrier());
  EXPECT_GE(line->PollFd(), 0);

  const std::string to_caller = "\x1b[2J\xdb\xb0 hi\r\n\n\x7f";
  line->Write(to_caller);
  EXPECT_EQ(ReadMaster(to_caller.size()), to_caller);  // raw: no LF to CR LF, high bytes intact

  const std::string from_caller = "y\r\x03\xe9";
  ASSERT_EQ(::write(master_, from_caller.data(), from_caller.size()), 4);
  ASSERT_TRUE(WaitFor(*line, 4));
  EXPECT_EQ(line->BytesWaiting(), 4);
  std::string got;
  while (std::optional<uint8_t> b = line->ReadByte()) got.push_back(static_cast<char>(*b));
  EXPECT_EQ(got, from_caller);  // no CR to LF, no signal from Ctrl+C
  EXPECT_EQ(line->BytesWaiting(), 0);
  EXPECT_EQ(line->ReadByte(), std::nullopt);
  // A raw line reads nothing at all when nothing has come: that is no hang-up.
  EXPECT_TRUE(line->Carrier());
  EXPECT_GE(line->PollFd(), 0);
}

TEST_F(PtyFixture, BytesWaitingCountsBufferAndDevice) {
  auto line = OpenSerialLink(slave_path_, 9600, false);
  ASSERT_EQ(::write(master_, "abc", 3), 3);
  ASSERT_TRUE(WaitFor(*line, 3));
  EXPECT_EQ(line->ReadByte(), std::optional<uint8_t>('a'));  // the rest now sits in the buffer
  ASSERT_EQ(::write(master_, "de", 2), 2);
  ASSERT_TRUE(WaitFor(*line, 4));
  EXPECT_EQ(line->BytesWaiting(), 4);
}

TEST_F(PtyFixture, LongWriteCompletesWhileTheOtherEndReads) {
  auto line = OpenSerialLink(slave_path_, 19200, false);
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] { received = ReadMaster(big.size()); });
  line->Write(big);  // far more than the kernel buffer: must wait, not fail
  reader.join();
  EXPECT_EQ(received, big);
  EXPECT_TRUE(line->Carrier());
}

TEST_F(PtyFixture, CarrierLostWhenTheOtherEndCloses) {
  auto line = OpenSerialLink(slave_path_, 2400, false);
  ASSERT_TRUE(line->Carrier());
  CloseMaster();
  EXPECT_FALSE(line->Carrier());
  EXPECT_NO_THROW(line->Write("anyone there?"));
  EXPECT_EQ(line->ReadByte(), std::nullopt);
  EXPECT_EQ(line->PollFd(), -1);  // a hung-up descriptor would make every wait spin
  EXPECT_NO_THROW(line->RaiseDtr());
  line->Close();
  EXPECT_NO_THROW(line->RaiseDtr());
}

TEST_F(PtyFixture, WriteAfterHangUpIsCarrierLossNotError) {
  auto line = OpenSerialLink(slave_path_, 2400, false);
  CloseMaster();
  EXPECT_NO_THROW(line->Write("bye"));
  EXPECT_FALSE(line->Carrier());
}

TEST_F(PtyFixture, RawSettings) {
  // A pseudo-terminal keeps CS8 without parity whatever is asked, so the
  // framing bits themselves only show on a real port; the 7-bit line's
  // stripping of the eighth bit does show.
  {
    auto line = OpenSerialLink(slave_path_, 1200, true);
    struct termios t = SlaveSettings();
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_cflag & HUPCL);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_iflag & (IXON | ICRNL));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1200));
    ASSERT_EQ(::write(master_, "\xc1", 1), 1);
    ASSERT_TRUE(WaitFor(*line, 1));
    EXPECT_EQ(line->ReadByte(), std::optional<uint8_t>(0x41));
  }
  auto line = OpenSerialLink(slave_path_, 300, false);
  struct termios t = SlaveSettings();
  EXPECT_FALSE(t.c_iflag & ISTRIP);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B300));
}

TEST(SerialLink, PortNames) {
  EXPECT_EQ(SerialDevicePath("COM1"), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath("com2"), "/dev/ttyS1");
  EXPECT_EQ(SerialDevicePath("Com10"), "/dev/ttyS9");
  EXPECT_EQ(SerialDevicePath("/dev/pts/7"), "/dev/pts/7");
  for (const char* bad :
       {"", "COM", "COM0", "COMx", "COM1:", "LPT1", "ttyS0", "../dev/ttyS0", " COM1"}) {
    try {
      SerialDevicePath(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const FileError& e) {
      EXPECT_EQ(e.number, err::kBadFileName) << bad;
    }
  }
}

TEST(SerialLink, OpenFailures) {
  auto number = [](const std::string& name, int speed) {
    try {
      OpenSerialLink(name, speed, false);
    } catch (const FileError& e) {
      return e.number;
    }
    return 0;
  };
  EXPECT_EQ(number("LPT1", 2400), err::kBadFileName);
  EXPECT_EQ(number("/dev/no-such-serial-port", 2400), err::kFileNotFound);
  EXPECT_EQ(number("/dev/null", 2400), ErrorNumberFromErrno(ENOTTY));  // not a terminal
  EXPECT_EQ(number("/dev/ptmx", 2401), err::kBadFileName);
}

}  // namespace
}  // namespace machine

namespace machine {
namespace {

// A descriptor the BBS lends the door (DOOR32.SYS comm type 1) is the same
// line as a port opened by name: bytes both ways, and a hang-up is carrier loss.
TEST_F(PtyFixture, AnAdoptedDescriptorCarriesTheCallAndSeesTheHangUp) {
  int fd = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  auto line = AdoptSerialLine(fd);
  line->Write("\xdb hi\r\n");
  EXPECT_EQ(ReadMaster(6), "\xdb hi\r\n");
  ASSERT_EQ(::write(master_, "ab", 2), 2);
  ASSERT_TRUE(WaitFor(*line, 2));
  EXPECT_EQ(line->ReadByte(), std::optional<uint8_t>('a'));
  EXPECT_EQ(line->ReadByte(), std::optional<uint8_t>('b'));
  EXPECT_EQ(line->ReadByte(), std::nullopt);
  EXPECT_TRUE(line->Carrier());
  CloseMaster();
  for (int i = 0; i < 100 && line->Carrier(); ++i) usleep(10000);
  EXPECT_FALSE(line->Carrier());
  EXPECT_EQ(line->PollFd(), -1);
  line->Close();
  line->RaiseDtr();  // nothing to reopen by name: harmless
}

// The BBS holds the same open line and uses it again after the door: the
// door gives it back in the mode and with the flags it came with.
TEST_F(PtyFixture, AnAdoptedDescriptorIsGivenBackAsItCame) {
  int fd = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const int bbs_copy = ::dup(fd);
  ASSERT_GE(bbs_copy, 0);
  struct termios before {};
  ASSERT_EQ(tcgetattr(bbs_copy, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);  // a fresh pseudo-terminal is in line mode
  auto line = AdoptSerialLine(fd);
  ASSERT_FALSE(SlaveSettings().c_lflag & ICANON);
  line->Close();
  struct termios after {};
  ASSERT_EQ(tcgetattr(bbs_copy, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_FALSE(::fcntl(bbs_copy, F_GETFL) & O_NONBLOCK);  // the BBS's reads wait again
  ::close(bbs_copy);
}

TEST(AdoptSerialLine, RefusesWhatIsNoOpenTerminal) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  for (int fd : {pipe_fds[0], 999, -1}) {
    SCOPED_TRACE(fd);
    try {
      AdoptSerialLine(fd);
      ADD_FAILURE() << "accepted";
    } catch (const FileError& e) {
      EXPECT_EQ(e.number, err::kDeviceUnavailable);
    }
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace machine
