/*
 * Wraps one libvterm terminal so tests can feed it bytes and read its screen back as text, or
 * compare two screens. The constructor sends libvterm's output to the reply function, turns on
 * UTF-8 and the alternate screen, then resets. Feed writes input and flushes damage. Row, Text and
 * Differences all read cells through vterm_screen_get_cell, and the helpers above them turn a
 * cell's code points, attributes and colours into text for reading and for diff messages.
 */
#include "vterm_screen.h"

#include <vterm.h>

#include <cstdio>

namespace comterm::testing {
namespace {

// libvterm's output callback: user is the address of the screen's reply_ member, and an empty
// function drops the bytes.
void OnOutput(const char* bytes, size_t length, void* user) {
  auto* reply = static_cast<std::function<void(std::string_view)>*>(user);
  if (*reply) (*reply)(std::string_view(bytes, length));
}

// Encodes one code point as UTF-8, choosing the length by range: 1 byte below 0x80, 2 below 0x800,
// 3 below 0x10000, else 4. For example, U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
std::string Utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Joins the cell's code points up to the first zero or the array's end. An empty cell reads as one
// space, so Row's trimming and SameCell treat an empty cell and a space alike.
std::string CellText(const VTermScreenCell& cell) {
  std::string out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    out += Utf8(cell.chars[i]);
  return out.empty() ? " " : out;
}

std::string ColourText(const VTermColor& c) {
  char text[32];
  // Either default flag counts as default, so a default foreground and a default background both
  // print as "default".
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return "default";
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    std::snprintf(text, sizeof text, "index %d", c.indexed.idx);
  } else {
    std::snprintf(text, sizeof text, "rgb %d,%d,%d", c.rgb.red, c.rgb.green, c.rgb.blue);
  }
  return text;
}

std::string Describe(const VTermScreenCell& cell) {
  char attrs[64];
  // Letters stand for bold, underline, italic, blink, reverse and strike, and w is the cell width.
  std::snprintf(attrs, sizeof attrs, " b%d u%d i%d k%d r%d s%d w%d", cell.attrs.bold,
                cell.attrs.underline, cell.attrs.italic, cell.attrs.blink, cell.attrs.reverse,
                cell.attrs.strike, cell.width);
  return "'" + CellText(cell) + "'" + attrs + " fg " + ColourText(cell.fg) + " bg " +
         ColourText(cell.bg);
}

// Compares exactly the fields Describe prints, so a reported difference is visible in its two
// descriptions; text is compared after UTF-8 encoding.
bool SameCell(const VTermScreenCell& a, const VTermScreenCell& b) {
  return CellText(a) == CellText(b) && a.width == b.width && a.attrs.bold == b.attrs.bold &&
         a.attrs.underline == b.attrs.underline && a.attrs.italic == b.attrs.italic &&
         a.attrs.blink == b.attrs.blink && a.attrs.reverse == b.attrs.reverse &&
         a.attrs.strike == b.attrs.strike && vterm_color_is_equal(&a.fg, &b.fg) &&
         vterm_color_is_equal(&a.bg, &b.bg);
}

}  // namespace

VtermScreen::VtermScreen(int columns, int rows, std::function<void(std::string_view)> reply)
    : vt_(vterm_new(rows, columns)), columns_(columns), rows_(rows), reply_(std::move(reply)) {
  vterm_set_utf8(vt_, 1);
  // libvterm keeps this address of reply_ and calls through it whenever the terminal answers a
  // query.
  vterm_output_set_callback(vt_, OnOutput, &reply_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  // Damage libvterm has held back is flushed at the end of each Feed.
  vterm_screen_flush_damage(screen_);
}

std::string VtermScreen::Row(int y) const {
  std::string row;
  for (int x = 0; x < columns_; ++x) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &cell);
    // A zero-width cell adds nothing to the row, unlike an empty cell, which CellText turns into a
    // space.
    if (cell.width == 0) continue;
    row += CellText(cell);
  }
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::string VtermScreen::Text() const {
  std::string text;
  // Every row, the last included, ends in LF, so a blank 24-row screen yields 24 LF characters.
  for (int y = 0; y < rows_; ++y) text += Row(y) + "\n";
  return text;
}

// Both screens are walked with a's rows and columns, which is why they must be the same size.
std::string Differences(const VtermScreen& a, const VtermScreen& b) {
  std::string out;
  int shown = 0;
  for (int y = 0; y < a.rows_; ++y) {
    for (int x = 0; x < a.columns_; ++x) {
      VTermScreenCell ca{}, cb{};
      vterm_screen_get_cell(a.screen_, VTermPos{y, x}, &ca);
      vterm_screen_get_cell(b.screen_, VTermPos{y, x}, &cb);
      if (SameCell(ca, cb)) continue;
      // shown counts every differing cell but only the first five are described; 7 differences
      // give five lines and then "7 cells differ".
      if (shown++ < 5) {
        out += "row " + std::to_string(y) + " col " + std::to_string(x) + ": " + Describe(ca) +
               " / " + Describe(cb) + "\n";
      }
    }
  }
  // The cursor is compared apart from the cells, so a cursor mismatch is reported even when every
  // cell matches.
  VTermPos pa{}, pb{};
  vterm_state_get_cursorpos(vterm_obtain_state(a.vt_), &pa);
  vterm_state_get_cursorpos(vterm_obtain_state(b.vt_), &pb);
  if (pa.row != pb.row || pa.col != pb.col) {
    out += "cursor " + std::to_string(pa.row) + "," + std::to_string(pa.col) + " / " +
           std::to_string(pb.row) + "," + std::to_string(pb.col) + "\n";
  }
  // The total is added only when some differences went undescribed, so exactly five differing
  // cells give no count line.
  if (shown > 5) out += std::to_string(shown) + " cells differ\n";
  return out;
}

}  // namespace comterm::testing
