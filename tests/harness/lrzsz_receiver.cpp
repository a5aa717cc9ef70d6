/*
 * Starts an lrzsz receiver as a child on a pty line, inside a temporary folder made for it, and
 * gives the test its exit status and received files. The constructor forks and execs. WaitForExit
 * reaps the child and keeps the status, and that stored status tells the destructor whether a kill
 * is still needed. The destructor then deletes the folder. TemporaryFile and RandomBytes build the
 * data that uploads send.
 */
#include "harness/lrzsz_receiver.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace comterm::testing {
namespace {

std::string TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "comterm-xfer-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only access.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

LrzszReceiver::LrzszReceiver(const std::vector<std::string>& arguments, int line)
    : folder_(TemporaryFolder()) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    // The line becomes both standard input and output, where lrzsz speaks its protocol, and
    // standard error goes to /dev/null. Exit 126 marks a failed setup and 127 a failed exec.
    if (chdir(folder_.c_str()) != 0 || dup2(line, 0) < 0 || dup2(line, 1) < 0 ||
        dup2(quiet, 2) < 0) {
      _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

LrzszReceiver::~LrzszReceiver() {
  // Only a child whose exit was never reaped is killed; waitpid then collects it.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::optional<int> LrzszReceiver::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Deaths by signal map to 256 and above, over every exit code from 0 to 255. For example,
      // SIGKILL gives 265.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    } else if (std::chrono::steady_clock::now() > deadline) {
      return std::nullopt;
    } else {
      // Polls with WNOHANG every 10 ms instead of blocking, so the timeout can end the wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return status_;
}

std::vector<std::string> LrzszReceiver::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string LrzszReceiver::FileBytes(const std::string& name) const {
  std::ifstream file(folder_ + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool LrzszInstalled() {
  // The command runs through sh, and its exit is 0 only when both names are found on PATH.
  return std::system("command -v rx >/dev/null 2>&1 && command -v rb >/dev/null 2>&1") == 0;
}

TemporaryFile::TemporaryFile(const std::string& name, const std::string& bytes)
    : folder_(TemporaryFolder()), path_(folder_ + "/" + name) {
  std::ofstream(path_, std::ios::binary) << bytes;
}

TemporaryFile::~TemporaryFile() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  // Keeps the low 8 bits of each draw, and a given seed always yields the same bytes.
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

}  // namespace comterm::testing
