/*
 * Implements the test receiver. Take buffers whatever the sender wrote, cuts out each complete EOT
 * or SOH/STX frame, and hands it to TakeEot or TakeFrame, which check it with gtest expectations
 * and build the reply bytes. TakeFrame passes batch header frames on to TakeHeader. The counters
 * frames_, eots_ and expected_ and the flag header_taken_ together choose each answer. A caller
 * sends Request first and then feeds every sender write to Take.
 */
#include "reference_receiver.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "transfer/checksum8.h"
#include "transfer/crc16.h"

namespace comterm {

ReferenceReceiver::ReferenceReceiver(bool batch, BlockCheck check, int nak_every)
    : batch_(batch), check_(check), nak_every_(nak_every) {}

std::string ReferenceReceiver::Request() const {
  return std::string(1, check_ == BlockCheck::kCrc16 ? kCrcRequest : kNak);
}

// A frame may arrive split over several calls: the partial frame waits in pending_ until its full
// length is there. Several frames in one call get their answers joined in order.
std::string ReferenceReceiver::Take(std::string_view bytes) {
  pending_.append(bytes);
  std::string answer;
  while (!pending_.empty()) {
    const char first = pending_.front();
    if (first == kEot) {
      pending_.erase(0, 1);
      answer += TakeEot();
    } else if (first == kSoh || first == kStx) {
      const std::size_t size = first == kStx ? 1024 : 128;
      // The frame is the lead byte, the block number, its complement, the payload and the check:
      // 3+128+2 = 133 bytes for a CRC SOH frame, 3+1024+1 = 1028 for a checksum STX frame.
      const std::size_t length = 3 + size + (check_ == BlockCheck::kCrc16 ? 2 : 1);
      if (pending_.size() < length) break;
      // TakeFrame reads pending_ from index 0, so the frame is erased only after it returns.
      answer += TakeFrame(size);
      pending_.erase(0, length);
    } else {
      // Clearing the buffer ends the loop instead of meeting the same byte again.
      ADD_FAILURE() << "unexpected byte " << int(static_cast<unsigned char>(first));
      pending_.clear();
    }
  }
  return answer;
}

std::string ReferenceReceiver::TakeFrame(std::size_t size) {
  const auto number = static_cast<unsigned char>(pending_[1]);
  // The third byte must be 255 minus the block number, e.g. 0xFE for block 1.
  EXPECT_EQ(static_cast<unsigned char>(pending_[2]), 0xFF - number);
  const std::string_view payload = std::string_view(pending_).substr(3, size);
  const std::string_view check = std::string_view(pending_).substr(3 + size);
  if (check_ == BlockCheck::kCrc16) {
    const std::uint16_t crc = Crc16Xmodem(payload);
    // The CRC goes high byte first.
    EXPECT_EQ(static_cast<unsigned char>(check[0]), crc >> 8);
    EXPECT_EQ(static_cast<unsigned char>(check[1]), crc & 0xFF);
  } else {
    EXPECT_EQ(static_cast<unsigned char>(check[0]), Checksum8(payload));
  }
  ++frames_;
  // frames_ also counts refused frames, so with nak_every 3 the counted frames 1, 4, 7… are
  // refused and each resent copy is accepted.
  if (nak_every_ > 0 && (frames_ - 1) % nak_every_ == 0) return std::string(1, kNak);
  // A block 0 is expected first, and again after a file's EOTs, because eots_ never goes back to
  // 0.
  if (batch_ && (!header_taken_ || eots_ > 0)) {
    EXPECT_EQ(number, 0);
    block_sizes_.push_back(size);
    return TakeHeader(payload);
  }
  // A repeat of the last accepted block is acked without appending it. The number wraps in
  // unsigned char, so when expected_ is 0 the repeat number is 255.
  if (number == static_cast<unsigned char>(expected_ - 1)) return std::string(1, kAck);
  EXPECT_EQ(number, expected_);
  block_sizes_.push_back(size);
  // data_ keeps whole payloads, padding included; a batch trims it in TakeHeader.
  data_.append(payload);
  ++expected_;
  return std::string(1, kAck);
}

std::string ReferenceReceiver::TakeHeader(std::string_view payload) {
  // A second block 0 ends the batch. It must be all NULs, and data_ is cut to the length in the
  // size text, which drops the last block's padding.
  if (header_taken_) {
    EXPECT_EQ(payload, std::string(payload.size(), '\0')) << "the end of the batch is empty";
    done_ = true;
    data_.resize(std::strtoull(size_text_.c_str(), nullptr, 10));
    return std::string(1, kAck);
  }
  header_taken_ = true;
  // Block 0 holds the name, a NUL, the size text, and then NULs only; e.g. "f\0" "5\0" followed by
  // NULs gives name "f" and size text "5".
  const std::size_t name_end = payload.find('\0');
  name_ = payload.substr(0, name_end);
  const std::string_view rest = payload.substr(name_end + 1);
  size_text_ = rest.substr(0, rest.find('\0'));
  const std::string_view padding = rest.substr(size_text_.size());
  EXPECT_EQ(padding, std::string(padding.size(), '\0'));
  // Repeating the request after the ACK asks the sender to start the data blocks.
  return std::string(1, kAck) + Request();
}

// Refuses the first EOT as YMODEM receivers do, to see the sender repeat it.
std::string ReferenceReceiver::TakeEot() {
  // eots_ is never reset, so only the first EOT of the session is refused; later ones are acked at
  // once.
  ++eots_;
  if (eots_ == 1) return std::string(1, kNak);
  if (!batch_) {
    done_ = true;
    return std::string(1, kAck);
  }
  return std::string(1, kAck) + Request();
}

}  // namespace comterm
