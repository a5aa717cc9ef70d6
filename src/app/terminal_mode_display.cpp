#include "app/terminal_mode_display.h"

#include <utility>

#include "console/vt/glyphs.h"
#include "runtime/exceptions.h"

namespace comterm {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool EndsRow(std::string_view output) {
  return output.ends_with(kLineEnd);
}

bool InAlternateScreen(const TerminalLineState& line) {
  return line.alternate_47 || line.alternate_1047 || line.alternate_1049;
}

// The program's text is Windows-1252; the console takes UTF-8. Its own line controls act,
// any other control shows as a glyph.
void AppendOwnText(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a') {
      out += c;
    } else {
      out += VtGlyph(byte);
    }
  }
}

}  // namespace

TerminalModeDisplay::TerminalModeDisplay(const TerminalSettings& settings, CommApi& comm,
                                         WallClock& wall)
    : map_(settings.ReceiveMap),
      saved_write_out_(ScreenOutput.WriteOut),
      saved_flush_(ScreenOutput.Flush) {
  if (settings.Timestamps != TimestampFormat::None)
    stamps_.emplace(settings.Timestamps, comm, wall);
  ScreenOutput.WriteOut = [this](TextStream& stream) { OwnText(stream, false); };
  ScreenOutput.Flush = [this](TextStream& stream) { OwnText(stream, true); };
}

TerminalModeDisplay::~TerminalModeDisplay() {
  try {
    // Back from the alternate screen the cursor stands where it stood before: unknown.
    std::string out = filter_.Line().Resets();
    if (!fresh_row_ || InAlternateScreen(filter_.Line())) out += kLineEnd;
    console_.Write(out);
  } catch (const EInOutError&) {
    // The reader has gone: there is nobody left to reset.
  }
  console_.SetExitSequence({});
  ScreenOutput.WriteOut = saved_write_out_;
  ScreenOutput.Flush = saved_flush_;
}

void TerminalModeDisplay::Show(std::string_view run) {
  if (map_.Any()) {
    mapped_.clear();
    ApplyInputMap(map_, run, mapped_);
    run = mapped_;
  }
  out_.clear();
  if (own_text_open_) {
    out_ += filter_.Line().ResumeAfterOwnLine();
    own_text_open_ = false;
  }
  const std::size_t resumed = out_.size();
  if (!stamps_) {
    out_ += filter_.Feed(run);
  } else {
    // Fed a line at a time, so that each stamp knows the state the line starts in.
    while (!run.empty()) {
      const std::size_t end = run.find('\n');
      const std::size_t length = end == std::string_view::npos ? run.size() : end + 1;
      Compose(run.substr(0, length));
      run.remove_prefix(length);
    }
  }
  if (out_.size() > resumed) {
    fresh_row_ = EndsRow(out_);
  }
  console_.Write(out_);
  FollowLine();
}

// The stamp is written in the terminal's default rendition, the line's taken up after it.
void TerminalModeDisplay::Compose(std::string_view part) {
  const TerminalLineState before = filter_.Line();
  const std::string_view output = filter_.Feed(part);
  if (output.empty()) return;
  // A line that takes the alternate screen is a full-screen program's: no stamp.
  if (line_start_ && !InAlternateScreen(before) && !InAlternateScreen(filter_.Line())) {
    out_ += before.OwnLineResets();
    out_ += stamps_->Next();
    out_ += before.ResumeAfterOwnLine();
  }
  out_ += output;
  line_start_ = output.back() == '\n';
}

// Text of the program's own begins on a fresh row in the default rendition; a line end
// asked for on a fresh row is already there. The line's rendition is taken up again when
// the line shows something next.
void TerminalModeDisplay::OwnText(TextStream& stream, bool end) {
  std::string_view text(stream.Buffer.data(), stream.Count);
  stream.Count = 0;
  const bool continued = std::exchange(own_statement_open_, !end);
  if (text.empty()) return;
  std::string out;
  if (!own_text_open_) {
    own_text_open_ = true;
    out += filter_.Line().OwnLineResets();
  }
  if (!continued) {
    if (!text.starts_with(kLineEnd)) {
      if (!fresh_row_) out += kLineEnd;
    } else if (fresh_row_) {
      text.remove_prefix(kLineEnd.size());
    }
    fresh_row_ = true;
  }
  AppendOwnText(out, text);
  if (!text.empty()) fresh_row_ = text.back() == '\n';
  console_.Write(out);
}

void TerminalModeDisplay::FollowLine() {
  if (filter_.Line() == exit_state_) return;
  exit_state_ = filter_.Line();
  console_.SetExitSequence(exit_state_.Resets());
}

}  // namespace comterm
