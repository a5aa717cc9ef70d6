// The console output calls passed to the Windows console.
#include "runtime/win32/windows_api.h"

#include <array>
#include <string>

#include "console/cell_run_output.h"
#include "console/console_api.h"
#include "console/vt/glyphs.h"

namespace comterm {
namespace {

HANDLE ToHandle(ConsoleHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

COORD ToCoord(Coord at) {
  return COORD{at.X, at.Y};
}

SMALL_RECT ToRect(const SmallRect& rect) {
  return SMALL_RECT{rect.Left, rect.Top, rect.Right, rect.Bottom};
}

Coord FromCoord(COORD at) {
  return Coord{at.X, at.Y};
}

// The characters that show each byte in one code page: the code page's own character,
// the PC glyph for a control byte (1 to 31, 127), and 0 for 0, which a console shows
// blank. A byte the code page cannot show alone (a lead byte) shows as a replacement mark.
class GlyphTable {
 public:
  const std::array<wchar_t, 256>& For(UINT code_page) {
    if (code_page != code_page_) Build(code_page);
    return glyphs_;
  }

 private:
  void Build(UINT code_page) {
    code_page_ = code_page;
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      wchar_t glyph = 0xFFFD;
      if (byte == 0) {
        glyph = 0;
      } else if (byte < 32 || byte == 127) {
        glyph = static_cast<wchar_t>(PcControlGlyph(static_cast<std::uint8_t>(byte)));
      } else if (::MultiByteToWideChar(code_page, 0, &c, 1, &glyph, 1) != 1) {
        glyph = 0xFFFD;
      }
      glyphs_[static_cast<std::size_t>(byte)] = glyph;
    }
  }

  UINT code_page_ = 0;
  std::array<wchar_t, 256> glyphs_{};
};

class Win32ConsoleOutput : public ConsoleOutputApi {
 public:
  ConsoleHandle GetStdHandle(std::int32_t which) override {
    return reinterpret_cast<ConsoleHandle>(::GetStdHandle(static_cast<DWORD>(which)));
  }

  bool GetConsoleScreenBufferInfo(ConsoleHandle handle, ConsoleScreenBufferInfo* info) override {
    CONSOLE_SCREEN_BUFFER_INFO real{};
    if (!::GetConsoleScreenBufferInfo(ToHandle(handle), &real)) return false;
    info->dwSize = FromCoord(real.dwSize);
    info->dwCursorPosition = FromCoord(real.dwCursorPosition);
    info->wAttributes = real.wAttributes;
    info->srWindow = {real.srWindow.Left, real.srWindow.Top, real.srWindow.Right,
                      real.srWindow.Bottom};
    info->dwMaximumWindowSize = FromCoord(real.dwMaximumWindowSize);
    return true;
  }

  bool SetConsoleCursorPosition(ConsoleHandle handle, Coord position) override {
    return ::SetConsoleCursorPosition(ToHandle(handle), ToCoord(position)) != 0;
  }

  bool WriteConsoleOutputCharacterA(ConsoleHandle handle, const char* characters,
                                    std::uint32_t length, Coord at,
                                    std::uint32_t* written) override {
    // Written as the glyphs of the output code page through the wide call, so no console
    // host, wine's or a pseudo-console's, can pass a byte on as a control.
    const std::array<wchar_t, 256>& glyphs = glyphs_.For(::GetConsoleOutputCP());
    std::wstring text(length, L' ');
    for (std::uint32_t i = 0; i < length; ++i) {
      text[i] = glyphs[static_cast<std::uint8_t>(characters[i])];
    }
    DWORD count = 0;
    const BOOL ok =
        ::WriteConsoleOutputCharacterW(ToHandle(handle), text.data(), length, ToCoord(at), &count);
    *written = count;
    return ok != 0;
  }

  bool WriteConsoleOutputAttribute(ConsoleHandle handle, const std::uint16_t* attributes,
                                   std::uint32_t length, Coord at,
                                   std::uint32_t* written) override {
    DWORD count = 0;
    const BOOL ok =
        ::WriteConsoleOutputAttribute(ToHandle(handle), attributes, length, ToCoord(at), &count);
    *written = count;
    return ok != 0;
  }

  bool ScrollConsoleScreenBufferA(ConsoleHandle handle, const SmallRect& scroll,
                                  const SmallRect* clip, Coord destination,
                                  const CharInfo& fill) override {
    const SMALL_RECT real_scroll = ToRect(scroll);
    SMALL_RECT real_clip{};
    if (clip != nullptr) real_clip = ToRect(*clip);
    CHAR_INFO real_fill{};
    real_fill.Char.AsciiChar = fill.AsciiChar;
    real_fill.Attributes = fill.Attributes;
    return ::ScrollConsoleScreenBufferA(ToHandle(handle), &real_scroll,
                                        clip != nullptr ? &real_clip : nullptr,
                                        ToCoord(destination), &real_fill) != 0;
  }

  std::uint32_t GetConsoleOutputCP() override { return ::GetConsoleOutputCP(); }
  bool SetConsoleOutputCP(std::uint32_t code_page) override {
    return ::SetConsoleOutputCP(code_page) != 0;
  }
  std::uint32_t GetACP() override { return ::GetACP(); }
  void SetActiveWindow() override { ::SetActiveWindow(nullptr); }

  bool IsConsole(ConsoleHandle handle) override {
    DWORD mode = 0;
    return ::GetConsoleMode(ToHandle(handle), &mode) != 0;
  }

  bool WriteFile(ConsoleHandle handle, const char* bytes, std::uint32_t length) override {
    while (length > 0) {
      DWORD done = 0;
      if (!::WriteFile(ToHandle(handle), bytes, length, &done, nullptr) || done == 0) return false;
      bytes += done;
      length -= done;
    }
    return true;
  }

 private:
  GlyphTable glyphs_;
};

}  // namespace

// The writer's cells reach the console a run per row, not one call per cell.
std::unique_ptr<ConsoleOutputApi> CreatePlatformConsoleOutput() {
  return std::make_unique<CellRunOutput>(std::make_unique<Win32ConsoleOutput>());
}

}  // namespace comterm
