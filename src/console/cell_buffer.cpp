/*
 * Keeps a console screen in memory as a row-major vector of cells, with cell (x, y) at y * width +
 * x. Writes run forward from one cell across row ends, up to the buffer's end. Scroll copies a
 * rectangle to its new place from a snapshot of the whole buffer, so where source and destination
 * overlap, only old cells are read.
 */
#include "console/cell_buffer.h"

#include <algorithm>

namespace comterm {
namespace {

bool Inside(const SmallRect& rect, int x, int y) {
  return x >= rect.Left && x <= rect.Right && y >= rect.Top && y <= rect.Bottom;
}

// Negative sides become 0, which makes an empty buffer, and sides above kMaxWindowSide are cut, so
// width times height stays small.
std::int16_t Bounded(std::int16_t side) {
  return static_cast<std::int16_t>(std::clamp<int>(side, 0, kMaxWindowSide));
}

}  // namespace

CellBuffer::CellBuffer(Coord size, std::uint16_t attribute)
    : size_{Bounded(size.X), Bounded(size.Y)},
      cells_(static_cast<std::size_t>(size_.X) * static_cast<std::size_t>(size_.Y),
             CharInfo{' ', attribute}) {}

bool CellBuffer::Contains(Coord at) const {
  return at.X >= 0 && at.Y >= 0 && at.X < size_.X && at.Y < size_.Y;
}

// There is no bounds check here: callers test Contains first or keep x and y inside the buffer.
std::size_t CellBuffer::Index(std::size_t x, std::size_t y) const {
  return y * static_cast<std::size_t>(size_.X) + x;
}

const CharInfo& CellBuffer::At(Coord at) const {
  return cells_[Index(at.X, at.Y)];
}

CharInfo& CellBuffer::At(Coord at) {
  return cells_[Index(at.X, at.Y)];
}

std::uint32_t CellBuffer::WriteCharacters(const char* characters, std::uint32_t length, Coord at) {
  if (!Contains(at)) return 0;
  std::size_t first = Index(at.X, at.Y);
  // Counting to the buffer's end lets a run wrap onto the rows below. In an 80 x 25 buffer, 100
  // characters at (70, 24) start at index 1990 and store only 10.
  std::size_t count = std::min<std::size_t>(length, cells_.size() - first);
  for (std::size_t i = 0; i < count; ++i) cells_[first + i].AsciiChar = characters[i];
  return static_cast<std::uint32_t>(count);
}

std::uint32_t CellBuffer::WriteAttributes(const std::uint16_t* attributes, std::uint32_t length,
                                          Coord at) {
  if (!Contains(at)) return 0;
  std::size_t first = Index(at.X, at.Y);
  std::size_t count = std::min<std::size_t>(length, cells_.size() - first);
  for (std::size_t i = 0; i < count; ++i) cells_[first + i].Attributes = attributes[i];
  return static_cast<std::uint32_t>(count);
}

bool CellBuffer::Scroll(const SmallRect& scroll, const SmallRect* clip, Coord destination,
                        const CharInfo& fill) {
  // The source is the scroll rectangle cut to the buffer; the destination moves with
  // any part cut off at the left or top.
  SmallRect source{std::max<std::int16_t>(scroll.Left, 0), std::max<std::int16_t>(scroll.Top, 0),
                   std::min<std::int16_t>(scroll.Right, size_.X - 1),
                   std::min<std::int16_t>(scroll.Bottom, size_.Y - 1)};
  if (source.Left > source.Right || source.Top > source.Bottom) return false;
  // The offset comes from the uncut scroll rectangle, so when its left or top part is cut off, the
  // rest still lands where it would have.
  int dx = destination.X - scroll.Left;
  int dy = destination.Y - scroll.Top;
  SmallRect limit{0, 0, static_cast<std::int16_t>(size_.X - 1),
                  static_cast<std::int16_t>(size_.Y - 1)};
  if (clip != nullptr) {
    limit = {std::max(limit.Left, clip->Left), std::max(limit.Top, clip->Top),
             std::min(limit.Right, clip->Right), std::min(limit.Bottom, clip->Bottom)};
  }
  const std::vector<CharInfo> before = cells_;
  SmallRect moved{
      static_cast<std::int16_t>(source.Left + dx), static_cast<std::int16_t>(source.Top + dy),
      static_cast<std::int16_t>(source.Right + dx), static_cast<std::int16_t>(source.Bottom + dy)};
  for (int y = source.Top; y <= source.Bottom; ++y) {
    for (int x = source.Left; x <= source.Right; ++x) {
      // The fill goes only on source cells that the moved rectangle does not cover; the copy below
      // writes the covered ones.
      if (!Inside(moved, x, y) && Inside(limit, x, y))
        cells_[Index(static_cast<std::size_t>(x), static_cast<std::size_t>(y))] = fill;
    }
  }
  for (int y = moved.Top; y <= moved.Bottom; ++y) {
    for (int x = moved.Left; x <= moved.Right; ++x) {
      // Destination cells outside the buffer or the clip are skipped. Their source cells always
      // lie inside the buffer, because the source was cut to it.
      if (!Inside(limit, x, y)) continue;
      cells_[Index(static_cast<std::size_t>(x), static_cast<std::size_t>(y))] =
          before[Index(static_cast<std::size_t>(x - dx), static_cast<std::size_t>(y - dy))];
    }
  }
  return true;
}

void CellBuffer::ScrollWholeBufferUp(const CharInfo& fill) {
  if (cells_.empty()) return;
  // The empty check above keeps cells_.end() - width inside the vector.
  const std::ptrdiff_t width = size_.X;
  std::copy(cells_.begin() + width, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width, cells_.end(), fill);
}

}  // namespace comterm
