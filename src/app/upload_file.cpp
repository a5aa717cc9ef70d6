/*
 * Reads a file to be sent whole into memory and turns a failed open or read into an Exception that
 * names the path and the system's error text. It also maps the three protocol names between their
 * command-line spelling and the spelling shown to the user.
 */
#include "app/upload_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/exceptions.h"
#include "runtime/format.h"

namespace comterm {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// An errno of 0 gives "Unknown error" instead of the system's text.
[[noreturn]] void Refuse(const std::string& path, int error) {
  const std::string text = error != 0 ? std::strerror(error) : "Unknown error";
  throw Exception(Format("Cannot read file \"%s\": %s", {path, text}));
}

}  // namespace

std::string ReadFileToSend(const std::string& path) {
  // Cleared first so that an fopen failure that sets no errno reports "Unknown error" rather than
  // an older code.
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) Refuse(path, errno);
  std::string content;
  std::array<char, 64 * 1024> chunk;
  std::size_t got = 0;
  // A folder opens on some systems and fails at the first read: it is refused here too.
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
    content.append(chunk.data(), got);
  }
  // fread returns 0 both at end of file and on an error, and ferror tells the two apart, so a
  // failed read is not taken for a short file.
  if (std::ferror(file.get()) != 0) Refuse(path, errno);
  return content;
}

TransferProtocol ParseTransferProtocol(std::string_view name) {
  if (name == "xmodem") return TransferProtocol::kXmodem;
  if (name == "xmodem-1k") return TransferProtocol::kXmodem1k;
  if (name == "ymodem") return TransferProtocol::kYmodem;
  throw EConvertError(
      Format("\"%s\" is an invalid protocol (xmodem, xmodem-1k, ymodem)", {std::string(name)}));
}

std::string_view TransferProtocolName(TransferProtocol protocol) {
  switch (protocol) {
    case TransferProtocol::kXmodem:
      return "XMODEM";
    case TransferProtocol::kXmodem1k:
      return "XMODEM-1K";
    case TransferProtocol::kYmodem:
      break;
  }
  return "YMODEM";
}

}  // namespace comterm
