// The quorvane command ended by a signal while --output is being written: its
// temporary file is removed, and the process ends by that same signal. The
// command runs as a child process with the signals at their defaults, and is
// sent a real signal (SIGXFSZ comes from the kernel, under a file-size limit).
// Every signal that ends a process and may come from outside it is one case.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifndef QUORVANE_TOOL_PATH
#  error "QUORVANE_TOOL_PATH names the quorvane command"
#endif

namespace {

std::vector<std::string> Entries(const std::string &directory) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(directory.c_str())) {
    while (const dirent *entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

std::string ScratchDirectory(const char *what) {
  std::string pattern = testing::TempDir() + "quorvane-signal-" + what + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Every signal whose default action ends a process and that may come from
// outside it: the real-time ones too.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGABRT,   SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,
                              SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

struct Child {
  pid_t pid = -1;
  int input = -1;  // the command's standard input, held open by the test
};

// Starts the command on a pipe, writing into DIRECTORY/out.csv.
Child Start(const std::string &directory, rlim_t fileSizeLimit) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const std::string output = directory + "/out.csv";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[0], STDIN_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    for (int signal : EndingSignals()) ::signal(signal, SIG_DFL);
    const rlimit noCore{0, 0};  // SIGQUIT, SIGABRT and SIGXCPU would dump one
    setrlimit(RLIMIT_CORE, &noCore);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (fileSizeLimit != RLIM_INFINITY) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execl(QUORVANE_TOOL_PATH, QUORVANE_TOOL_PATH, "--output", output.c_str(), "-", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(pipeEnds[0]);
  return {pid, pipeEnds[1]};
}

bool WaitForTemporaryFile(const std::string &directory) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string &name : Entries(directory)) {
      if (name.rfind(".quorvane-", 0) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ToolSignals, ASignalRemovesTheTemporaryFileAndEndsTheRun) {
  ::signal(SIGPIPE, SIG_IGN);
  for (int signal : EndingSignals()) {
    if (signal == SIGXFSZ) continue;  // the next test's, from the kernel
    SCOPED_TRACE(strsignal(signal));
    const std::string directory = ScratchDirectory("sent");
    ASSERT_FALSE(directory.empty());
    const Child run = Start(directory, RLIM_INFINITY);
    ASSERT_GT(run.pid, 0);
    // The command reads its input, which the test holds open: it waits, with
    // its temporary file made, when the signal comes.
    const std::string start = "date,close\n2020-01-01,1\n";
    ASSERT_EQ(static_cast<ssize_t>(start.size()), write(run.input, start.data(), start.size()));
    ASSERT_TRUE(WaitForTemporaryFile(directory));
    ASSERT_EQ(0, kill(run.pid, signal));
    int status = 0;
    ASSERT_EQ(run.pid, waitpid(run.pid, &status, 0));
    close(run.input);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_TRUE(Entries(directory).empty()) << "left behind: " << Entries(directory).front();
    rmdir(directory.c_str());
  }
}

TEST(ToolSignals, AFileSizeLimitRemovesTheTemporaryFile) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string directory = ScratchDirectory("limit");
  ASSERT_FALSE(directory.empty());
  const Child run = Start(directory, 4096);
  ASSERT_GT(run.pid, 0);
  std::string input = "close\n";
  for (int i = 0; i < 5000; ++i) input += std::to_string(100 + i % 37) + ".25\n";
  ASSERT_EQ(static_cast<ssize_t>(input.size()), write(run.input, input.data(), input.size()));
  close(run.input);
  int status = 0;
  ASSERT_EQ(run.pid, waitpid(run.pid, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
  EXPECT_TRUE(Entries(directory).empty()) << "left behind: " << Entries(directory).front();
  rmdir(directory.c_str());
}

}  // namespace
