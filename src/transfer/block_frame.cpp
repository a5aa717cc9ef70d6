/*
 * Frames one block as a header byte, number, complement, padded payload and check.
 */
#include "transfer/block_frame.h"

#include "transfer/checksum8.h"
#include "transfer/crc16.h"

namespace comterm {

std::string FrameBlock(std::uint8_t number, std::string_view payload, std::size_t size, char pad,
                       BlockCheck check) {
  std::string frame;
  frame.reserve(3 + size + 2);
  // A size of 1024 gets STX; any other size gets SOH.
  frame += size == 1024 ? kStx : kSoh;
  frame += static_cast<char>(number);
  // For example, block 1 gives 0xFE.
  frame += static_cast<char>(0xFF - number);
  frame.append(payload);
  frame.append(size - payload.size(), pad);
  // The check covers only the padded data, not the three header bytes.
  const std::string_view data = std::string_view(frame).substr(3);
  if (check == BlockCheck::kCrc16) {
    const std::uint16_t crc = Crc16Xmodem(data);
    frame += static_cast<char>(crc >> 8);
    frame += static_cast<char>(crc & 0xFF);
  } else {
    frame += static_cast<char>(Checksum8(data));
  }
  return frame;
}

}  // namespace comterm
