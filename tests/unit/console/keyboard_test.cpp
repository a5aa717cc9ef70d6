/*
 * Keyboard events queued on FakeConsoleInput are turned into BIOS-style key codes, read through
 * KeyAvailable and GetKey. Ordinary characters give one code; extended keys give 0 followed by a
 * second code. Alt held with keypad digits builds one byte from the decimal value. The global
 * Keyboard state is reset and bound to the fake input before each test. When input is piped bytes
 * rather than a console, each byte is a code and the end of input reads as Escape.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/pc_key_codes.h"
#include "console/screen_output.h"
#include "fakes/fake_console_input.h"

namespace comterm {
namespace {

using testing::FakeConsoleInput;

constexpr std::uint32_t kAlt = kLeftAltPressed;
constexpr std::uint32_t kRAlt = kRightAltPressed;
constexpr std::uint32_t kCtrl = kLeftCtrlPressed;
constexpr std::uint32_t kShift = kShiftPressed;
constexpr std::uint32_t kEnh = kEnhancedKey;
// A key that carries a character from outside the keyboard, without a scan code.
constexpr std::uint16_t kVkPacket = 0xE7;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { Bind(); }

  void Bind() {
    // Resetting the global state first stops anything left by an earlier test, such as a
    // half-built Alt+keypad value, from leaking in. Tests that script piped bytes call Bind again
    // after ScriptBytes.
    Keyboard = KeyboardState{};
    InitKeyboard(input);
  }

  // The codes the relay would read now: GetKey while KeyAvailable says a key is ready, up
  // to the first Escape, which ends the relay.
  std::vector<int> Drain() {
    std::vector<int> codes;
    // Collection stops once an Escape code has been taken. Otherwise the end of piped input, which
    // keeps giving Escape, would loop forever.
    while ((codes.empty() || codes.back() != kKeyEscape) && KeyAvailable())
      codes.push_back(GetKey());
    return codes;
  }

  // Alt held, the keypad digits (Num Lock off) typed, Alt released.
  void AltNumpad(const std::vector<int>& digits) {
    // The index is the digit typed: kScan[d] is the keypad key that gives d with Num Lock off. For
    // example, 0 is Insert, 5 is the keypad centre and 9 is PageUp.
    static const std::uint16_t kScan[] = {kScanInsert, kScanEnd,          kScanDown,  kScanPageDown,
                                          kScanLeft,   kScanKeypadCentre, kScanRight, kScanHome,
                                          kScanUp,     kScanPageUp};
    input.PressKey(kVkMenu, kScanLeftAlt, 0, kAlt);
    for (int d : digits) {
      input.PressKey(0, kScan[d], 0, kAlt);
      input.ReleaseKey(0, kScan[d], kAlt);
    }
    // Alt is released with an empty state, which ends the entry and hands over the composed byte.
    input.ReleaseKey(kVkMenu, kScanLeftAlt, 0);
  }

  FakeConsoleInput input;
};

// codes is what Drain should return for one press: either one code, or 0 followed by an extended
// code.
struct KeyCase {
  const char* name;
  std::uint16_t vk;
  std::uint16_t scan;
  char ascii;
  std::uint32_t state;
  std::vector<int> codes;
};

TEST_F(KeyboardTest, KeysGiveTheirBiosCodes) {
  // The cases hinge on the state bits. Enter gives 13, but with the enhanced bit it gives 0, 28.
  // Right Alt plus Ctrl counts as AltGr and passes its character through. Alt alone gives 0
  // followed by an Alt code, such as 0, 30 for Alt+A.
  const KeyCase cases[] = {
      {"Escape", kVkEscape, kScanEscape, 27, 0, {27}},
      {"Enter", kVkReturn, kScanEnter, 13, 0, {13}},
      {"keypad Enter", kVkReturn, kScanEnter, 13, kEnh, {0, 28}},
      {"Alt+Enter", kVkReturn, kScanEnter, 13, kAlt, {0, 166}},
      {"Backspace", kVkBack, kScanBackspace, 8, 0, {8}},
      {"Tab", kVkTab, kScanTab, 9, 0, {9}},
      {"Shift+Tab", kVkTab, kScanTab, 9, kShift, {0, 15}},
      {"Ctrl+Tab", kVkTab, kScanTab, 0, kCtrl, {0, 148}},
      {"a", 'A', 30, 'a', 0, {'a'}},
      {"Shift+A", 'A', 30, 'A', kShift, {'A'}},
      {"Ctrl+C", 'C', 46, 3, kCtrl, {3}},
      {"AltGr+Q gives its character", 'Q', 16, '@', kRAlt | kCtrl, {'@'}},
      {"Alt+A", 'A', 30, 'a', kAlt, {0, 30}},
      {"Alt+1", '1', kScan1, '1', kAlt, {0, 120}},
      {"Alt+=", kVkEquals, kScanEquals, '=', kAlt, {0, 131}},
      {"Alt+]", kVkRightBracket, 27, ']', kAlt, {0, 27}},
      {"Up", kVkUp, kScanUp, 0, kEnh, {0, 72}},
      {"Down", kVkDown, kScanDown, 0, kEnh, {0, 80}},
      {"Left", kVkLeft, kScanLeft, 0, kEnh, {0, 75}},
      {"Right", kVkRight, kScanRight, 0, kEnh, {0, 77}},
      {"Home", kVkHome, kScanHome, 0, kEnh, {0, 71}},
      {"End", kVkEnd, kScanEnd, 0, kEnh, {0, 79}},
      {"PgUp", kVkPrior, kScanPageUp, 0, kEnh, {0, 73}},
      {"PgDn", kVkNext, kScanPageDown, 0, kEnh, {0, 81}},
      {"Ins", kVkInsert, kScanInsert, 0, kEnh, {0, 82}},
      {"Del", kVkDelete, kScanDelete, 0, kEnh, {0, 83}},
      {"Shift+Up as Up", kVkUp, kScanUp, 0, kEnh | kShift, {0, 72}},
      {"Ctrl+Home", kVkHome, kScanHome, 0, kEnh | kCtrl, {0, 119}},
      {"Ctrl+Up", kVkUp, kScanUp, 0, kEnh | kCtrl, {0, 141}},
      {"Ctrl+PgUp", kVkPrior, kScanPageUp, 0, kEnh | kCtrl, {0, 132}},
      {"Ctrl+Left", kVkLeft, kScanLeft, 0, kEnh | kCtrl, {0, 115}},
      {"Ctrl+Right", kVkRight, kScanRight, 0, kEnh | kCtrl, {0, 116}},
      {"Ctrl+End", kVkEnd, kScanEnd, 0, kEnh | kCtrl, {0, 117}},
      {"Ctrl+Down", kVkDown, kScanDown, 0, kEnh | kCtrl, {0, 145}},
      {"Ctrl+PgDn", kVkNext, kScanPageDown, 0, kEnh | kCtrl, {0, 118}},
      {"Ctrl+Ins", kVkInsert, kScanInsert, 0, kEnh | kCtrl, {0, 146}},
      {"Ctrl+Del", kVkDelete, kScanDelete, 0, kEnh | kCtrl, {0, 147}},
      {"Ctrl+keypad plus", kVkAdd, kScanKeypadPlus, 0, kCtrl, {0, 78}},
      {"Ctrl+keypad minus", kVkSubtract, kScanKeypadMinus, 0, kCtrl, {0, 142}},
      {"Ctrl+keypad 5", kVkClear, kScanKeypadCentre, 0, kCtrl, {0, 143}},
      {"Ctrl+keypad star", kVkMultiply, kScanKeypadStar, 0, kCtrl, {0, 150}},
      {"Ctrl+keypad slash", kVkDivide, kScanSlash, 0, kEnh | kCtrl, {0, 149}},
      {"Alt+keypad slash", kVkDivide, kScanSlash, '/', kEnh | kAlt, {0, 164}},
      {"Alt+Del", kVkDelete, kScanDelete, 0, kEnh | kAlt, {0, 163}},
      {"right Alt+Del", kVkDelete, kScanDelete, 0, kEnh | kRAlt, {0, 163}},
      {"Ctrl+Alt picks Alt", kVkF1, kScanF1, 0, kAlt | kCtrl, {0, 104}},
      {"a repeat count delivers one key", 'A', 30, 'a', 0, {'a'}},
  };
  for (const KeyCase& c : cases) {
    // Every press carries a repeat count of 3, yet each case expects its codes once, so the count
    // is not expanded into repeats.
    input.PressKey(c.vk, c.scan, c.ascii, c.state, 3);
    input.ReleaseKey(c.vk, c.scan, c.state);
    EXPECT_EQ(Drain(), c.codes) << c.name;
    EXPECT_FALSE(KeyAvailable()) << c.name;  // the release gives nothing
  }
}

TEST_F(KeyboardTest, FunctionKeysWithEachModifier) {
  struct {
    std::uint16_t scan;
    // For each function key: its scan code, then the second code expected with no modifier, Shift,
    // Ctrl and Alt. F1 to F10 run from scan 59 to 68. F11 and F12 use scans 87 and 88 and have
    // separate codes, 133 to 140.
    int none, shift, ctrl, alt;
  } keys[] = {
      {59, 59, 84, 94, 104},  {60, 60, 85, 95, 105},    {61, 61, 86, 96, 106},
      {62, 62, 87, 97, 107},  {63, 63, 88, 98, 108},    {64, 64, 89, 99, 109},
      {65, 65, 90, 100, 110}, {66, 66, 91, 101, 111},   {67, 67, 92, 102, 112},
      {68, 68, 93, 103, 113}, {87, 133, 135, 137, 139}, {88, 134, 136, 138, 140},
  };
  // The virtual key starts at kVkF1 and rises by one per row, so the rows must stay in F1 to F12
  // order.
  for (std::uint16_t vk = kVkF1; const auto& k : keys) {
    const std::pair<std::uint32_t, int> variants[] = {
        {0, k.none}, {kShift, k.shift}, {kCtrl, k.ctrl}, {kAlt, k.alt}};
    for (const auto& [state, code] : variants) {
      input.PressKey(vk, k.scan, 0, state);
      EXPECT_EQ(Drain(), (std::vector<int>{0, code}))
          << "F" << vk - kVkF1 + 1 << " state " << state;
    }
    ++vk;
  }
}

TEST_F(KeyboardTest, AltWithKeypadDigitsComposesOneByte) {
  struct {
    std::vector<int> digits;
    std::vector<int> codes;
  } cases[] = {
      {{2, 7}, {27}},
      {{3, 0, 0}, {44}},
      {{6, 5}, {65}},
      {{2, 5, 6}, {}},  // 256 is 0 modulo 256: nothing
  };
  for (const auto& c : cases) {
    AltNumpad(c.digits);
    EXPECT_EQ(Drain(), c.codes);
    // Every press and release, including those of Alt itself, must have been read out of the
    // queue.
    EXPECT_EQ(input.events_waiting(), 0u);
  }
}

TEST_F(KeyboardTest, AltNumpadEntryStartsAfreshAfterAZeroValue) {
  AltNumpad({2, 5, 6});
  AltNumpad({6, 6});
  // After the zero value, the next entry is built on its own and gives 66.
  EXPECT_EQ(Drain(), (std::vector<int>{66}));
}

TEST_F(KeyboardTest, AltWithCursorKeysCountsAsKeypadDigits) {
  input.PressKey(kVkMenu, kScanLeftAlt, 0, kAlt);
  input.PressKey(kVkLeft, kScanLeft, 0, kAlt | kEnh);  // Left: 4
  input.PressKey(kVkNumpad8, kScanUp, 0, kRAlt);       // keypad 8 under the right Alt
  input.ReleaseKey(kVkMenu, kScanLeftAlt, 0);
  // The Left key and the keypad 8 key under the right Alt count as digits 4 and 8, so the composed
  // byte is 48.
  EXPECT_EQ(Drain(), (std::vector<int>{48}));
}

TEST_F(KeyboardTest, ReleasingAltWithoutDigitsGivesNothing) {
  input.PressKey(kVkMenu, kScanLeftAlt, 0, kAlt);
  input.ReleaseKey(kVkMenu, kScanLeftAlt, 0);
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(input.events_waiting(), 0u);
}

TEST_F(KeyboardTest, InitKeyboardClearsTheAltNumpadEntryAndOpensStandardInput) {
  // Setting a half-built entry first shows that InitKeyboard clears it, and not only the fixture's
  // reset.
  Keyboard.AltNumpadActive = true;
  Keyboard.AltNumpadValue = 7;
  InitKeyboard(input);
  EXPECT_FALSE(Keyboard.AltNumpadActive);
  EXPECT_EQ(Keyboard.AltNumpadValue, 0);
  EXPECT_EQ(Keyboard.InputHandle, FakeConsoleInput::kInputHandle);
  EXPECT_EQ(StandardInput.Handle, FakeConsoleInput::kInputHandle);
  EXPECT_EQ(StandardInput.State, StreamState::OpenForInput);
  EXPECT_TRUE(StandardInput.Read);
}

TEST_F(KeyboardTest, ModifierAndLockKeysAloneGiveNothing) {
  for (std::uint16_t vk : {kVkShift, kVkControl, kVkMenu, kVkCapital, kVkNumLock, kVkScroll}) {
    // Every key is given the same scan code and all modifier bits, so only the virtual key varies
    // between them.
    input.PressKey(vk, kScanLeftShift, 0, kShift | kCtrl | kAlt);
    input.ReleaseKey(vk, kScanLeftShift, 0);
  }
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(input.events_waiting(), 0u);
}

TEST_F(KeyboardTest, OtherEventsAreConsumedWithoutEffect) {
  for (std::uint16_t type : {kMouseEvent, kWindowBufferSizeEvent, kMenuEvent, kFocusEvent}) {
    input.QueueOther(type);
  }
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(input.events_waiting(), 0u);
}

TEST_F(KeyboardTest, TwoKeysBetweenPollsAreFoundOneAtATime) {
  // The focus event is skipped. KeyAvailable then reads up to the x key and holds it, which leaves
  // the Up and y events queued.
  input.QueueOther(kFocusEvent);
  input.PressKey('X', 45, 'x');
  input.PressKey(kVkUp, kScanUp, 0, kEnh);
  input.PressKey('Y', 21, 'y');
  ASSERT_TRUE(KeyAvailable());
  EXPECT_EQ(input.events_waiting(), 2u);  // the keys behind the first stay queued
  EXPECT_TRUE(KeyAvailable());
  EXPECT_EQ(input.events_waiting(), 2u);  // a pending key reads no further event
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(Drain(), (std::vector<int>{0, 72, 'y'}));
}

// A key with character 0 and scan code 0 has no code to give; it must neither count as a
// key nor leave GetKey waiting, so the next key comes through whole.
TEST_F(KeyboardTest, KeyWithoutCharacterOrScanCodeIsSkipped) {
  input.PressKey(kVkPacket, 0, 0);
  EXPECT_FALSE(KeyAvailable());
  input.PressKey(kVkPacket, 0, 0);
  input.PressKey(kVkUp, kScanUp, 0, kEnh);
  EXPECT_EQ(Drain(), (std::vector<int>{0, 72}));
}

TEST_F(KeyboardTest, GetKeyPollsEveryMillisecondUntilAKeyArrives) {
  // The hook runs after each 1 ms sleep and queues Down on the fifth one. The first GetKey returns
  // 0 only then, and the second returns 80 without sleeping again.
  input.on_sleep = [&] {
    if (input.sleeps() == 5) input.PressKey(kVkDown, kScanDown, 0, kEnh);
  };
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 80);
  EXPECT_EQ(input.sleeps(), 5);
}

TEST_F(KeyboardTest, PipedBytesAreKeyCodesAndTheEndIsEscape) {
  // The length is given so the embedded NUL byte is kept. The byte 0xff comes back as 255, not as
  // a negative char. With true, the end of input follows the bytes and reads as 27.
  input.ScriptBytes(std::string("AT\r\0\xff", 5), true);
  Bind();
  EXPECT_EQ(Drain(), (std::vector<int>{'A', 'T', 13, 0, 255, 27}));
  EXPECT_EQ(GetKey(), 27);  // the end stays the end
}

TEST_F(KeyboardTest, PipeWithoutBytesYetHasNoKeyAndGetKeyWaits) {
  // With false, more bytes may still come, so an empty pipe has no key and GetKey keeps sleeping
  // until "k" is appended on the third sleep.
  input.ScriptBytes("", false);
  Bind();
  EXPECT_FALSE(KeyAvailable());
  input.on_sleep = [&] {
    if (input.sleeps() == 3) input.AppendBytes("k");
  };
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(input.sleeps(), 3);
}

TEST_F(KeyboardTest, FailedReadOfNonConsoleInputEndsWithEscape) {
  input.ScriptBytes("abc", false);
  Bind();
  input.FailReads();
  // The read fails even though "abc" was scripted, and that failure reads as Escape.
  EXPECT_EQ(GetKey(), 27);
}

}  // namespace
}  // namespace comterm
