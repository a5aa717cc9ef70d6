// The control bytes of XMODEM and YMODEM and the framing of one block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace comterm {

/// Starts a block of 128 bytes.
inline constexpr char kSoh = 0x01;
/// Starts a block of 1024 bytes.
inline constexpr char kStx = 0x02;
/// Ends the file.
inline constexpr char kEot = 0x04;
/// The receiver took the block.
inline constexpr char kAck = 0x06;
/// The receiver wants the block again; as the first request, it asks for checksums.
inline constexpr char kNak = 0x15;
/// Two in a row cancel the transfer.
inline constexpr char kCan = 0x18;
/// The first request of a receiver that wants CRC-16.
inline constexpr char kCrcRequest = 'C';
/// Fills the last data block.
inline constexpr char kDataPad = 0x1A;
/// Fills YMODEM's block 0.
inline constexpr char kHeaderPad = 0x00;

/// How a block is checked: the 8-bit checksum or CRC-16.
enum class BlockCheck { kChecksum, kCrc16 };

/// One block as it goes on the line: SOH (size 128) or STX (size 1024), the block number,
/// its complement, `payload` filled with `pad` to `size` bytes, then the check (CRC-16 high
/// byte first). `payload` holds at most `size` bytes.
std::string FrameBlock(std::uint8_t number, std::string_view payload, std::size_t size, char pad,
                       BlockCheck check);

}  // namespace comterm
