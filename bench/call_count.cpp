/*
 * Counts a running process's system calls by forking `strace -f -c -p <pid>` with its summary
 * table written to a temporary file. The constructor polls /proc/<pid>/task until every thread's
 * status shows a nonzero TracerPid, or 10 seconds pass, so calls made before strace holds all
 * threads are not missed and attached() reflects the outcome. Stop interrupts strace, reaps it and
 * parses the "total" row of the table. The destructor runs Stop and deletes the file.
 */
#include "call_count.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace comterm::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The tracer of one thread of `pid`, from its status file; 0 when untraced or gone.
long TracerOf(const std::string& status_path) {
  std::ifstream status(status_path);
  for (std::string line; std::getline(status, line);) {
    // "TracerPid:" is 10 characters, so the number starts right after it; atol skips the tab in
    // front of it.
    if (line.rfind("TracerPid:", 0) == 0) return std::atol(line.c_str() + 10);
  }
  return 0;
}

bool AllThreadsTraced(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return false;
  bool traced = true;
  bool any = false;
  while (const dirent* entry = readdir(folder)) {
    // Skips "." and "..". `any` keeps an empty or vanished task list from counting as traced,
    // since `traced` would stay true with no threads checked.
    if (entry->d_name[0] == '.') continue;
    any = true;
    traced = traced && TracerOf(tasks + "/" + entry->d_name + "/status") != 0;
  }
  closedir(folder);
  return any && traced;
}

// The "calls" column of the total row of strace -c's table:
// "100.00  0.001234  2  567  8 total".
std::optional<long> TotalCalls(const std::string& path) {
  std::ifstream summary(path);
  std::optional<long> calls;
  for (std::string line; std::getline(summary, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // Field 3 is the calls column whether or not the errors column is filled: "100.00 0.001234 2
    // 567 8 total" and "100.00 0.001234 2 567 total" both give 567. If several rows match, the
    // last one wins.
    if (fields.size() >= 5 && fields.back() == "total") calls = std::atol(fields[3].c_str());
  }
  return calls;
}

}  // namespace

bool StraceAvailable() {
  // Exit status 0 needs strace to start and to trace a trivial child to its end.
  return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

CallCount::CallCount(pid_t pid) : traced_(pid) {
  // mkstemp replaces the XXXXXX in place, so `path` then names the created file, which strace's -o
  // overwrites.
  char path[] = "/tmp/comterm_bench_calls_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  close(fd);
  summary_path_ = path;
  strace_ = fork();
  // In the child, stderr goes to /dev/null so strace's messages stay out of the benchmark's
  // output. _exit(127) runs only when execlp fails, and it skips the parent's destructors.
  if (strace_ == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    const std::string target = std::to_string(pid);
    execlp("strace", "strace", "-f", "-c", "-o", path, "-p", target.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // A failed fork leaves strace_ negative, so Stop returns nothing.
  if (strace_ < 0) return;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!AllThreadsTraced(traced_) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Checked again after the loop, so a timeout leaves attached_ false.
  attached_ = AllThreadsTraced(traced_);
}

CallCount::~CallCount() {
  Stop();
  if (!summary_path_.empty()) std::remove(summary_path_.c_str());
}

std::optional<long> CallCount::Stop() {
  // Applies when strace never started or Stop already ran, so the destructor's call does nothing
  // the second time.
  if (strace_ <= 0) return std::nullopt;
  // An interrupt makes strace detach and write its table.
  kill(strace_, SIGINT);
  waitpid(strace_, nullptr, 0);
  strace_ = -1;
  // strace is still reaped when attaching did not finish, but its partial count is not reported.
  if (!attached_) return std::nullopt;
  return TotalCalls(summary_path_);
}

}  // namespace comterm::bench
