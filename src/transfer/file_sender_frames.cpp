// Which frame comes next and how it is built from the file.
#include "transfer/file_sender.h"

namespace comterm {
namespace {

constexpr std::size_t kShortBlock = 128;
constexpr std::size_t kLongBlock = 1024;

}  // namespace

FileSender::Step FileSender::FirstStep() const {
  if (protocol_ == TransferProtocol::kYmodem) return Step::kHeader;
  return StepAfterData();
}

FileSender::Step FileSender::StepAfterData() const {
  return offset_ < content_.size() ? Step::kData : Step::kEot;
}

std::string FileSender::Frame() const {
  switch (step_) {
    case Step::kHeader: {
      const std::size_t size = header_.size() <= kShortBlock ? kShortBlock : kLongBlock;
      return FrameBlock(0, header_, size, kHeaderPad, check_);
    }
    case Step::kData:
      return DataFrame();
    case Step::kEot:
      return std::string(1, kEot);
    case Step::kBatchEnd:
      break;
  }
  return FrameBlock(0, {}, kShortBlock, kHeaderPad, check_);
}

std::string FileSender::DataFrame() const {
  const std::size_t size = DataBlockSize();
  const std::string_view payload = std::string_view(content_).substr(offset_, size);
  return FrameBlock(number_, payload, size, kDataPad, check_);
}

// Checksum receivers get 128-byte blocks whatever the protocol: one that asks with NAK is
// an original XMODEM receiver, which may not know STX.
std::size_t FileSender::DataBlockSize() const {
  if (protocol_ == TransferProtocol::kXmodem || check_ == BlockCheck::kChecksum) {
    return kShortBlock;
  }
  return content_.size() - offset_ <= kShortBlock ? kShortBlock : kLongBlock;
}

}  // namespace comterm
