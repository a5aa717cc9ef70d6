// The built terminal on usb:VID:PID over a sysfs tree of the test's own, put in the
// machine's place with COMTERM_SYSFS_ROOT; the tree's device nodes are links to ptys, so
// an adapter can be unplugged and come back under another name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness/pty_pair.h"
#include "harness/terminal_fixture.h"
#include "harness/terminal_session.h"

namespace comterm {
namespace {

namespace fs = std::filesystem;
using testing::PtyPair;
using testing::TerminalSession;

class UsbPortEndToEnd : public testing::TerminalEndToEnd {
 protected:
  UsbPortEndToEnd() {
    std::string pattern = (fs::temp_directory_path() / "comterm-usb-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "sys/class/tty");
    fs::create_directories(root_ / "dev");
  }
  ~UsbPortEndToEnd() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A USB serial adapter at `usb_path` (under sys/devices) with one FTDI port, `tty`,
  // whose device node is a link to `pty`'s slave.
  void Adapter(const std::string& usb_path, const std::string& serial) {
    const fs::path device = root_ / "sys/devices" / usb_path;
    fs::create_directories(device);
    std::ofstream(device / "idVendor") << "0403\n";
    std::ofstream(device / "idProduct") << "6001\n";
    std::ofstream(device / "manufacturer") << "FTDI\n";
    std::ofstream(device / "product") << "FT232R USB UART\n";
    std::ofstream(device / "serial") << serial << "\n";
  }
  void Port(const std::string& usb_path, const std::string& tty, const PtyPair& pty) {
    const fs::path device = root_ / "sys/devices" / usb_path / (usb_path.substr(5) + ":1.0") / tty;
    fs::create_directories(device);
    const fs::path entry = root_ / "sys/class/tty" / tty;
    fs::create_directories(entry);
    fs::create_symlink(fs::relative(device, entry), entry / "device");
    fs::create_symlink(pty.slave_path(), root_ / "dev" / tty);
  }
  void Unplug(const std::string& usb_path, const std::string& tty) {
    fs::remove_all(root_ / "sys/class/tty" / tty);
    fs::remove_all(root_ / "sys/devices" / usb_path / (usb_path.substr(5) + ":1.0") / tty);
    fs::remove(root_ / "dev" / tty);
  }
  // The pty's ends are kept from the processes the test starts, so that closing them
  // here is what hangs the terminal's device up.
  static void Private(PtyPair& pty) {
    fcntl(pty.master(), F_SETFD, FD_CLOEXEC);
    fcntl(pty.slave(), F_SETFD, FD_CLOEXEC);
  }
  std::string Command(const std::string& arguments) const {
    return "COMTERM_SYSFS_ROOT=" + root_.string() + " " + testing::TerminalCommand(arguments);
  }

  fs::path root_;
};

TEST_F(UsbPortEndToEnd, TheAdapterIsFoundAgainUnderItsNewName) {
  std::optional<PtyPair> pty;
  pty.emplace();
  Private(*pty);
  Adapter("usb1/1-1", "A10K");
  Port("usb1/1-1", "ttyUSB0", *pty);
  auto session = StartTerminal(Command("--device=usb:0403:6001 -b 57600"));
  ExpectRelaying(*session, *pty, "~");
  const std::string label = "device=usb:0403:6001";

  // Unplugged while the old name is held; back as ttyUSB1 on the same adapter.
  Unplug("usb1/1-1", "ttyUSB0");
  pty.reset();
  EXPECT_TRUE(session->WaitForText("disconnected " + label + ": Input/output error", kPatience))
      << session->ScreenText();
  pty.emplace();
  Private(*pty);
  Port("usb1/1-1", "ttyUSB1", *pty);
  EXPECT_TRUE(session->WaitForText("reconnected " + label, kPatience)) << session->ScreenText();
  ExpectRelaying(*session, *pty, "k");
  pty->Write("back");
  EXPECT_TRUE(session->WaitForText("back", kPatience)) << session->ScreenText();
  const auto rows = session->Screen();
  EXPECT_EQ(rows.at(0).substr(0, rows.at(0).find(" baud=")), "opening " + label);
  session->PressKey("Escape");
  EXPECT_EQ(session->WaitForExit(kPatience), 0);
}

TEST_F(UsbPortEndToEnd, NoneOrMoreThanOnePortEndsWithALineThatSaysSo) {
  PtyPair first;
  PtyPair second;
  Adapter("usb1/1-1", "A10K");
  Port("usb1/1-1", "ttyUSB0", first);
  Adapter("usb1/1-2", "B20L");
  Port("usb1/1-2", "ttyUSB1", second);
  const struct {
    std::string name;
    std::string line;
  } cases[] = {
      {"usb:0403:6002", "Communication error 2: no serial port of USB device 0403:6002."},
      {"usb:0403:6001",
       "Communication error 22: more than one serial port of USB device 0403:6001: "
       "/dev/ttyUSB0 (serial A10K), /dev/ttyUSB1 (serial B20L); add the serial number "
       "(usb:VID:PID:SERIAL) or name the port."},
  };
  for (const auto& c : cases) {
    TerminalSession session(Command("--device=" + c.name), 300);
    EXPECT_EQ(session.WaitForExit(kPatience), 1) << c.name;
    EXPECT_TRUE(session.WaitForText(c.line, kPatience)) << session.ScreenText();
  }
  // The serial number chooses one.
  auto session = StartTerminal(Command("--device=usb:0403:6001:B20L"));
  ExpectRelaying(*session, second, "~");
  session->PressKey("Escape");
  EXPECT_EQ(session->WaitForExit(kPatience), 0);
}

TEST_F(UsbPortEndToEnd, ListSaysWhatEachPortIsAndOpensNone) {
  PtyPair pty;
  Adapter("usb1/1-1", "A10K");
  Port("usb1/1-1", "ttyUSB0", pty);
  const fs::path acm = root_ / "sys/devices/usb1/1-2";
  fs::create_directories(acm / "1-2:1.0");
  std::ofstream(acm / "idVendor") << "2e8a\n";
  std::ofstream(acm / "idProduct") << "000a\n";
  fs::create_directories(root_ / "sys/class/tty/ttyACM0");
  fs::create_symlink("../../../devices/usb1/1-2/1-2:1.0", root_ / "sys/class/tty/ttyACM0/device");
  fs::create_directories(root_ / "dev/serial/by-id");
  fs::create_symlink("../../ttyUSB0", root_ / "dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0");

  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0";
  EXPECT_EQ(testing::RunAndCapture(
                {"env", "COMTERM_SYSFS_ROOT=" + root_.string(), COMTERM_BINARY, "--list"}),
            "/dev/ttyACM0  -" + std::string(by_id.size() - 1, ' ') + "  -  2e8a:000a\r\n" +
                "/dev/ttyUSB0  " + by_id + "  -  0403:6001  FTDI  FT232R USB UART  A10K\r\n");
  // Nothing was opened: the pty's far end has heard nothing, its modes are untouched.
  EXPECT_EQ(pty.ReadUntilQuiet(std::chrono::milliseconds(100)), "");
}

}  // namespace
}  // namespace comterm
