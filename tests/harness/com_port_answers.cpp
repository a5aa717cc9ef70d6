/*
 * Plays the server's reply to whole COM-PORT-OPTION subnegotiations, echoing each with its code
 * raised by 100.
 */
#include "harness/com_port_answers.h"

namespace comterm::testing {
namespace {

const std::string kIacSbComPort = "\xFF\xFA\x2C";
const std::string kIacSe = "\xFF\xF0";

}  // namespace

std::string ComPortAnswers(std::string* pending) {
  std::string answers;
  for (;;) {
    const std::size_t start = pending->find(kIacSbComPort);
    // When start is npos this search gives npos too, so the next line stops.
    const std::size_t end = pending->find(kIacSe, start);
    if (start == std::string::npos || end == std::string::npos) return answers;
    std::string payload = pending->substr(start + 3, end - start - 3);
    // Everything up to the IAC SE goes, including any bytes before the request.
    pending->erase(0, end + 2);
    if (payload.empty()) continue;
    payload[0] = static_cast<char>(payload[0] + 100);
    answers += kIacSbComPort + payload + kIacSe;
  }
}

}  // namespace comterm::testing
