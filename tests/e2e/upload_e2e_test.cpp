// The built terminal sending files to lrzsz's receivers on the far end of a pty pair, and
// through a real ser2net: every size arrives intact, a corrupting receiver costs retries
// only, and failures, cancels and piped input behave as documented.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "harness/lrzsz_receiver.h"
#include "harness/pty_pair.h"
#include "harness/ser2net_server.h"
#include "harness/terminal_fixture.h"
#include "harness/terminal_session.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using testing::LrzszReceiver;
using testing::PtyPair;
using testing::RandomBytes;
using testing::TemporaryFile;
using testing::TerminalSession;

constexpr auto kTransferPatience = 120s;
// A single CAN byte. The receiver-cancel test sends two of them in a row.
const std::string kCan(1, '\x18');

struct UploadCase {
  const char* label;
  const char* protocol;
  std::vector<std::string> receiver;
  std::size_t size;
};

// gtest calls this to print a parameter in failure messages, for example "Ymodem 1048576".
void PrintTo(const UploadCase& c, std::ostream* out) {
  *out << c.label << " " << c.size;
}

std::string Quoted(const std::string& path) {
  // Single quotes make the shell pass a path with a space, such as ".../fw image.bin", as one
  // argument.
  return "'" + path + "'";
}

// XMODEM delivers the file's bytes and then 0x1A up to the end of the last block.
void ExpectPadded(const std::string& got, const std::string& sent) {
  // An assertion, so the compare and subtraction below never run on a shorter result.
  ASSERT_GE(got.size(), sent.size());
  EXPECT_TRUE(got.compare(0, sent.size(), sent) == 0) << "the file's bytes differ";
  // Blocks are 128 or 1024 bytes long, so the total is a multiple of 128. For example, 129 bytes
  // sent in 128-byte blocks arrive as 256, the last 127 of them 0x1A.
  EXPECT_EQ(got.size() % 128, 0u);
  EXPECT_LT(got.size() - sent.size(), 1024u + 128u);
  EXPECT_EQ(got.find_first_not_of('\x1A', sent.size()), std::string::npos);
}

// The retries the final line counts, from "..., K retries".
int RetriesShown(const std::string& screen, const std::string& sent_line_start) {
  // The count is the number between the last space before the first " retries" after the line's
  // start and that word. For "sent /tmp/a: 32768 bytes, 7 retries" it is 7. It is -1 when the line
  // or the word is missing.
  const std::size_t line = screen.find(sent_line_start);
  const std::size_t end = screen.find(" retries", line);
  if (line == std::string::npos || end == std::string::npos) return -1;
  const std::size_t start = screen.rfind(' ', end - 1) + 1;
  return std::stoi(screen.substr(start, end - start));
}

class UploadEndToEnd : public testing::TerminalEndToEnd {
 protected:
  void SetUp() override {
    // Skipping in SetUp skips every test of this fixture and of the suites derived from it,
    // including those that start no receiver.
    if (!testing::LrzszInstalled()) GTEST_SKIP() << "lrzsz is not installed";
  }
  // The terminal sending `file` on `device`, waiting for its receiver.
  std::unique_ptr<TerminalSession> StartSending(const std::string& device,
                                                const TemporaryFile& file,
                                                const std::string& options) {
    auto session = StartTerminal(testing::TerminalCommand(
        "--device=" + device + " --send=" + Quoted(file.path()) + " " + options));
    // The receiver is created only after this text has appeared, so the sender is already waiting
    // when the receiver starts.
    EXPECT_TRUE(session->WaitForText("waiting for the receiver", kPatience))
        << session->ScreenText();
    return session;
  }
  // Runs one transfer to `receiver` to its end; the receiver has been waited for.
  void Transfer(TerminalSession& session, LrzszReceiver& receiver, const TemporaryFile& file,
                std::size_t size) {
    // The receiver's exit is awaited first. Then the sender's own line must name the exact byte
    // count of the file.
    EXPECT_EQ(receiver.WaitForExit(kTransferPatience), 0) << session.ScreenText();
    EXPECT_TRUE(session.WaitForText("sent " + file.path() + ": " + std::to_string(size) + " bytes",
                                    kTransferPatience))
        << session.ScreenText();
  }
  void EndSession(TerminalSession& session) {
    session.PressKey("Escape");
    EXPECT_EQ(session.WaitForExit(kPatience), 0) << session.ScreenText();
  }

  // The terminal opens the slave end. The receivers, and the tests' own reads and writes, use the
  // master.
  PtyPair pty_;
};

class UploadToLrzsz : public UploadEndToEnd, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadToLrzsz, TheFileArrivesIntact) {
  const UploadCase& c = GetParam();
  // Seeding with the size gives each case the same bytes on every run.
  const std::string bytes = RandomBytes(c.size, static_cast<unsigned>(c.size));
  const TemporaryFile file("fw image.bin", bytes);
  auto session = StartSending(pty_.slave_path(), file, std::string("--protocol=") + c.protocol);
  LrzszReceiver receiver(c.receiver, pty_.master());
  Transfer(*session, receiver, file, c.size);
  // YMODEM carries the name and the exact length, so rb stores the exact bytes under the file's
  // own name. XMODEM's rx writes to "out" with padding.
  if (std::string(c.protocol) == "ymodem") {
    EXPECT_EQ(receiver.Files(), std::vector<std::string>{"fw image.bin"});
    EXPECT_TRUE(receiver.FileBytes("fw image.bin") == bytes) << "the received file differs";
  } else {
    ExpectPadded(receiver.FileBytes("out"), bytes);
  }
  // The session goes on after the transfer. EOTs that rx left unanswered were sent
  // again meanwhile.
  EXPECT_EQ(pty_.ReadUntilQuiet(100ms).find_first_not_of('\x04'), std::string::npos);
  ExpectRelaying(*session, pty_);
  EndSession(*session);
}

std::vector<UploadCase> UploadCases() {
  const std::vector<std::string> rx = {"rx", "out"};
  const std::vector<std::string> rx_crc = {"rx", "-c", "out"};
  const std::vector<std::string> rb = {"rb"};
  std::vector<UploadCase> cases;
  // For both block sizes, one byte under, exactly at and one byte over each boundary.
  for (const std::size_t size : {1, 127, 128, 129, 1023, 1024, 1025}) {
    cases.push_back({"XmodemChecksum", "xmodem", rx, size});
    cases.push_back({"XmodemCrc", "xmodem", rx_crc, size});
    cases.push_back({"Xmodem1k", "xmodem-1k", rx_crc, size});
    cases.push_back({"Ymodem", "ymodem", rb, size});
  }
  // An empty file, which only YMODEM can describe, and 1 MiB runs, for which kTransferPatience
  // allows 120 s.
  cases.push_back({"Ymodem", "ymodem", rb, 0});
  cases.push_back({"Ymodem", "ymodem", rb, 1 << 20});
  cases.push_back({"Xmodem1k", "xmodem-1k", rx_crc, 1 << 20});
  cases.push_back({"XmodemCrc", "xmodem", rx_crc, 1 << 20});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, UploadToLrzsz, ::testing::ValuesIn(UploadCases()),
                         [](const ::testing::TestParamInfo<UploadCase>& info) {
                           // Labels repeat across sizes, so the size is appended to keep names
                           // unique, for example "XmodemCrc_129".
                           return std::string(info.param.label) + "_" +
                                  std::to_string(info.param.size);
                         });

TEST_F(UploadEndToEnd, BlocksTheReceiverCorruptsAreSentAgainAndCounted) {
  const std::string bytes = RandomBytes(32 * 1024);
  const TemporaryFile file("noisy.bin", bytes);
  auto session = StartSending(pty_.slave_path(), file, "");
  // rb is started with --errors 5000. The file must still arrive whole, and the sender must count
  // more than 0 retries.
  LrzszReceiver receiver({"rb", "--errors", "5000"}, pty_.master());
  Transfer(*session, receiver, file, bytes.size());
  EXPECT_TRUE(receiver.FileBytes("noisy.bin") == bytes) << "the received file differs";
  // A missing count gives -1, which fails this check too.
  EXPECT_GT(RetriesShown(session->ScreenText(), "sent " + file.path()), 0) << session->ScreenText();
  EndSession(*session);
}

TEST_F(UploadEndToEnd, AFileThatCannotBeReadIsRefusedBeforeThePortOpens) {
  TerminalSession session(
      testing::TerminalCommand("--device=" + pty_.slave_path() + " --send=/nonexistent/fw.bin"),
      kColumns);
  EXPECT_EQ(session.WaitForExit(kPatience), 1);
  const std::string screen = session.ScreenText();
  EXPECT_NE(screen.find("Cannot read file \"/nonexistent/fw.bin\": No such file or directory"),
            std::string::npos)
      << screen;
  // Nothing was opened: there is no "opening" line, and no byte reaches the pty.
  EXPECT_EQ(screen.find("opening"), std::string::npos) << screen;
  EXPECT_EQ(pty_.ReadUntilQuiet(200ms), "");
}

TEST_F(UploadEndToEnd, AReceiverCancelEndsASendSessionWithItsLine) {
  const TemporaryFile file("fw.bin", RandomBytes(4096));
  auto session = StartSending(pty_.slave_path(), file, "");
  // "C" asks for CRC blocks. Block 0 is 133 bytes: 3 header bytes, 128 data bytes and 2 CRC bytes.
  pty_.Write("C");
  EXPECT_EQ(pty_.Read(133, kPatience).size(), 133u);  // block 0
  // Two CANs cancel the transfer. Only block 0 had gone, so the line reports 0 of 4096 bytes.
  pty_.Write(kCan + kCan);
  EXPECT_EQ(session->WaitForExit(kPatience), 1);
  EXPECT_NE(session->ScreenText().find("sending " + file.path() +
                                       " stopped: cancelled by the receiver, 0 of 4096 bytes"),
            std::string::npos)
      << session->ScreenText();
}

TEST_F(UploadEndToEnd, EscapeCancelsTheTransferWithCanBytes) {
  const TemporaryFile file("fw.bin", RandomBytes(4096));
  auto session = StartSending(pty_.slave_path(), file, "--protocol=xmodem-1k");
  pty_.Write("C");
  // One 1K block: 3 header bytes, 1024 data bytes and 2 CRC bytes.
  EXPECT_EQ(pty_.Read(1029, kPatience).size(), 1029u);
  session->PressKey("Escape");
  // Escape puts ten CAN bytes and then ten backspaces on the line.
  EXPECT_EQ(pty_.Read(20, kPatience), std::string(10, '\x18') + std::string(10, '\b'));
  // The file was not sent: a script that gave --send learns it from the status.
  EXPECT_EQ(session->WaitForExit(kPatience), 1);
  EXPECT_NE(session->ScreenText().find("sending " + file.path() + " stopped: cancelled, 0 of"),
            std::string::npos)
      << session->ScreenText();
}

TEST_F(UploadEndToEnd, PipedInputFollowsTheTransferAndTheLogKeepsItsBytes) {
  const TemporaryFile file("one.bin", "1");
  const TemporaryFile log("received.log", "");
  auto session = StartTerminal("printf after | " +
                               testing::TerminalCommand("--device=" + pty_.slave_path() +
                                                        " --protocol=xmodem --log=" + log.path() +
                                                        " --send=" + Quoted(file.path())));
  // "before" arrives as ordinary received text, and the NAK (0x15) that follows asks for checksum
  // blocks.
  pty_.Write("before\x15");
  // 3 header bytes, 128 data bytes and 1 checksum byte.
  EXPECT_EQ(pty_.Read(132, kPatience).size(), 132u);  // one block with a checksum
  // The first ACK answers the block and brings the EOT. The second ACK answers the EOT, and only
  // then does the piped "after" go out.
  pty_.Write("\x06");
  EXPECT_EQ(pty_.Read(1, kPatience), "\x04");
  pty_.Write("\x06");
  EXPECT_EQ(pty_.Read(5, kPatience), "after");
  EXPECT_EQ(session->WaitForExit(kPatience), 0) << session->ScreenText();
  EXPECT_NE(session->ScreenText().find("before"), std::string::npos) << session->ScreenText();
  std::ifstream logged(log.path(), std::ios::binary);
  // The log keeps every received byte, the protocol's NAK and ACKs included, and nothing that was
  // sent.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(logged), {}), "before\x15\x06\x06");
}

TEST_F(UploadEndToEnd, TheCommandKeyAndYSendAFileAndTheSessionGoesOn) {
  const std::string bytes = RandomBytes(3000);
  const TemporaryFile file("typed name.bin", bytes);
  auto session =
      StartTerminal(testing::TerminalCommand("--device=" + pty_.slave_path() + " --command-key=t"));
  ExpectRelaying(*session, pty_);
  // The command key followed by y opens a YMODEM prompt. The typed path contains a space and is
  // taken whole.
  session->PressKey("C-t");
  session->Type("y");
  EXPECT_TRUE(session->WaitForText("send with YMODEM:", kPatience)) << session->ScreenText();
  session->Type(file.path());
  session->PressKey("Enter");
  EXPECT_TRUE(session->WaitForText("waiting for the receiver", kPatience)) << session->ScreenText();
  LrzszReceiver receiver({"rb"}, pty_.master());
  Transfer(*session, receiver, file, bytes.size());
  EXPECT_TRUE(receiver.FileBytes("typed name.bin") == bytes) << "the received file differs";
  ExpectRelaying(*session, pty_);
  EndSession(*session);
}

TEST_F(UploadEndToEnd, ACancelledCommandKeyTransferOnlyReports) {
  const TemporaryFile file("fw.bin", RandomBytes(300));
  auto session =
      StartTerminal(testing::TerminalCommand("--device=" + pty_.slave_path() + " --command-key=t"));
  ExpectRelaying(*session, pty_);
  // A path that cannot be read is refused on the spot.
  session->PressKey("C-t");
  // x selects XMODEM-1K, as the prompt text checked below shows.
  session->Type("x/nonexistent/fw.bin");
  session->PressKey("Enter");
  EXPECT_TRUE(session->WaitForText("[comterm] Cannot read file \"/nonexistent/fw.bin\"", kPatience))
      << session->ScreenText();
  session->PressKey("C-t");
  session->Type("x" + file.path());
  session->PressKey("Enter");
  EXPECT_TRUE(session->WaitForText("with XMODEM-1K: waiting", kPatience)) << session->ScreenText();
  pty_.Write("C");
  EXPECT_EQ(pty_.Read(1029, kPatience).size(), 1029u);
  // The command key pressed during a transfer cancels it with the same CAN and backspace bytes as
  // Escape. The session then goes on instead of exiting.
  session->PressKey("C-t");
  EXPECT_EQ(pty_.Read(20, kPatience), std::string(10, '\x18') + std::string(10, '\b'));
  EXPECT_TRUE(session->WaitForText("sending " + file.path() + " stopped: cancelled", kPatience))
      << session->ScreenText();
  ExpectRelaying(*session, pty_);
  EndSession(*session);
}

// 0xFF bytes in the file cross the telnet layer of rfc2217:// doubled and undoubled.
class UploadThroughSer2net : public UploadEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(UploadThroughSer2net, A64KiBYmodemTransferArrivesIntact) {
  if (testing::Ser2netPath().empty()) GTEST_SKIP() << "ser2net is not installed";
  // The parameter chooses the port kind: true for RFC 2217 and false for plain TCP, as the suite's
  // names show.
  testing::Ser2netServer server(pty_.slave_path(), GetParam());
  const std::string bytes = RandomBytes(64 * 1024);
  const TemporaryFile file("net.bin", bytes);
  // The baud option goes to the server, which sets it on the pty.
  auto session = StartSending(server.DeviceName(), file, "-b 115200");
  LrzszReceiver receiver({"rb"}, pty_.master());
  Transfer(*session, receiver, file, bytes.size());
  EXPECT_TRUE(receiver.FileBytes("net.bin") == bytes) << "the received file differs";
  EndSession(*session);
}

INSTANTIATE_TEST_SUITE_P(Ports, UploadThroughSer2net, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Rfc2217" : "Tcp");
                         });

}  // namespace
}  // namespace comterm
