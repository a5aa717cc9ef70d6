// Reading a program's console through the master end of its pseudo-terminal.
#pragma once

#include <chrono>
#include <string>

namespace comterm::testing {

/// Reads the console master `console` into `screen` until it holds `text` or `timeout`
/// passes, answering the program's cursor position question (row 1, column 1) on the way
/// and taking the question out of `screen`. True when `text` arrived.
bool ReadConsoleUntil(int console, std::string& screen, const std::string& text,
                      std::chrono::milliseconds timeout);

}  // namespace comterm::testing
