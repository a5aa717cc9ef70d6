/*
 * Sorts key codes with a small state machine that checks a pending second code of an extended key
 * first, then Escape, then a pending command. Because of that order, Escape still stops the
 * session right after the command key. SessionKeyLayer builds the layer for the live keyboard.
 */
#include "app/key_layer.h"

#include "app/terminal_settings.h"
#include "console/keyboard.h"

namespace comterm {
namespace {

constexpr std::uint8_t kEscape = 27;

}  // namespace

KeyStep KeyLayer::Take(std::uint8_t key, bool input_ended) {
  if (input_ended) return {KeyMeaning::kStop, key};
  if (second_code_) return TakeSecondCode(key);
  // Escape stops the session only for console keys; a piped byte 27 goes to the line.
  if (pairs_ && key == kEscape && escape_ends_) return {KeyMeaning::kStop, key};
  if (command_pending_) return TakeCommand(key);
  // The 0 itself is sent, and the next code goes to TakeSecondCode, so a second code equal to
  // Escape or the command key is sent as well.
  if (pairs_ && key == 0) {
    second_code_ = true;
    return {KeyMeaning::kSend, key};
  }
  if (command_key_ != 0 && key == command_key_) {
    command_pending_ = true;
    return {KeyMeaning::kHeld, key};
  }
  return {KeyMeaning::kSend, key};
}

KeyStep KeyLayer::TakeSecondCode(std::uint8_t key) {
  second_code_ = false;
  if (drop_second_code_) {
    drop_second_code_ = false;
    return {KeyMeaning::kHeld, key};
  }
  return {KeyMeaning::kSend, key};
}

KeyStep KeyLayer::TakeCommand(std::uint8_t key) {
  command_pending_ = false;
  if (key == command_key_) return {KeyMeaning::kSend, key};
  if (key == kQuitCommand) return {KeyMeaning::kStop, key};
  // An extended key after the command key is no command: its second code goes nowhere.
  if (pairs_ && key == 0) {
    second_code_ = true;
    drop_second_code_ = true;
  }
  return {KeyMeaning::kCommand, key};
}

KeyLayer SessionKeyLayer(const TerminalSettings& settings) {
  return KeyLayer(settings.CommandKey, true, Keyboard.InputIsConsole);
}

}  // namespace comterm
