#include "app/upload_commands.h"

#include <optional>
#include <utility>

#include "app/own_line.h"
#include "app/prompt_row.h"
#include "app/terminal_settings.h"
#include "app/upload_file.h"
#include "app/upload_session.h"
#include "runtime/exceptions.h"

namespace comterm {
namespace {

// Paths are as long as the systems allow.
constexpr std::size_t kLongestPath = 4096;

bool PathKey(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 32 && byte != 127;
}

// Asks for the path and starts the transfer; a file that cannot be read is refused on a
// line of its own and nothing is sent. A failed transfer only reports: the session goes on.
std::string SendFile(SessionContext& session, TransferProtocol protocol) {
  const std::string label = "send with " + std::string(TransferProtocolName(protocol)) + ": ";
  const std::optional<std::string> path =
      PromptRow(session.comm, label, PathKey, kLongestPath).Read();
  if (!path || path->empty()) {
    WriteCommandAnswer("nothing sent");
    return {};
  }
  std::string content;
  try {
    content = ReadFileToSend(*path);
  } catch (const Exception& refusal) {
    WriteCommandAnswer(refusal.Message());
    return {};
  }
  session.upload.Start(protocol, *path, std::move(content), false);
  return {};
}

}  // namespace

std::string SendWithXmodem(SessionContext& session) {
  const bool short_blocks = session.settings.SendProtocol == TransferProtocol::kXmodem;
  return SendFile(session, short_blocks ? TransferProtocol::kXmodem : TransferProtocol::kXmodem1k);
}

std::string SendWithYmodem(SessionContext& session) {
  return SendFile(session, TransferProtocol::kYmodem);
}

}  // namespace comterm
