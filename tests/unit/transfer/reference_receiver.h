// A strict XMODEM/YMODEM receiver for the tests: it checks every frame the sender puts on
// the line, answers as a receiver would, and reassembles the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/block_frame.h"

namespace comterm {

class ReferenceReceiver {
 public:
  /// A YMODEM receiver (`batch`) or an XMODEM one, asking for `check`. With `nak_every`
  /// above 0 the first frame and every `nak_every`th after it is refused, as if damaged.
  ReferenceReceiver(bool batch, BlockCheck check, int nak_every = 0);

  /// The first request: 'C' or NAK.
  std::string Request() const;
  /// Takes what the sender sent and returns the answer.
  std::string Take(std::string_view bytes);

  /// The reassembled data: exact for YMODEM, with the padding of the last block for XMODEM.
  const std::string& Data() const { return data_; }
  /// The name from YMODEM's block 0.
  const std::string& Name() const { return name_; }
  /// The size text from YMODEM's block 0.
  const std::string& SizeText() const { return size_text_; }
  /// The size of each block taken (128 or 1024), block 0 included, in order.
  const std::vector<std::size_t>& BlockSizes() const { return block_sizes_; }
  /// True once the transfer (or the batch) ended properly.
  bool Done() const { return done_; }

 private:
  std::string TakeFrame(std::size_t size);
  std::string TakeHeader(std::string_view payload);
  std::string TakeEot();

  bool batch_;
  BlockCheck check_;
  int nak_every_;
  std::string pending_;
  std::string data_;
  std::string name_;
  std::string size_text_;
  std::vector<std::size_t> block_sizes_;
  bool header_taken_ = false;
  bool done_ = false;
  int frames_ = 0;
  int eots_ = 0;
  unsigned char expected_ = 1;
};

}  // namespace comterm
