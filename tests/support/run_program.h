// The tests' one way to run a program (the demo, the tools, the examples, a browser) and capture
// what it printed.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, or 0
  double seconds = 0;
};

// The environment a program starts with, before the NAME=value pairs a test adds:
//   simulator  PATH and EPD213_SIM_OUT=out_dir (unless the test names EPD213_SIM_OUT itself),
//              so a run on the simulated board depends on nothing of the test's own;
//   inherited  the test's own environment, for programs that need it (a browser).
enum class Environment { simulator, inherited };

// Starts `program` with `args` in `out_dir` (created; also its working directory, so tests never
// write into the test's own), standard input from /dev/null, standard output and error into
// out_dir/stdout.txt and out_dir/stderr.txt. Returns its process id; wait_program collects it.
inline pid_t start_program(const std::string &program, const std::vector<std::string> &args,
                           const std::vector<std::string> &env, const std::string &out_dir,
                           Environment environment = Environment::simulator) {
  namespace fs = std::filesystem;
  fs::create_directories(out_dir);
  const std::string out_file = out_dir + "/stdout.txt";
  const std::string err_file = out_dir + "/stderr.txt";
  std::vector<std::string> vars;
  if (environment == Environment::inherited) {
    for (char **v = environ; *v != nullptr; ++v) vars.emplace_back(*v);
  } else {
    vars.emplace_back("PATH=/usr/bin:/bin");
    bool out_given = false;  // a test may send the files elsewhere
    for (const auto &v : env) out_given = out_given || v.rfind("EPD213_SIM_OUT=", 0) == 0;
    if (!out_given) vars.push_back("EPD213_SIM_OUT=" + out_dir);
  }
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char *> envp;
  envp.reserve(vars.size() + 1);
  for (auto &v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<char *> argv = {const_cast<char *>(program.c_str())};
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int i = open("/dev/null", O_RDONLY);
    const int o = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    if (chdir(out_dir.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for a program started by start_program and reads what it printed.
inline ProgramRun wait_program(pid_t pid, const std::string &out_dir) {
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ProgramRun run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  run.out = slurp(out_dir + "/stdout.txt");
  run.err = slurp(out_dir + "/stderr.txt");
  return run;
}

// Whether a program started by start_program has ended; it is left for wait_program to collect.
inline bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

inline ProgramRun run_program(const std::string &program, const std::vector<std::string> &args,
                              const std::vector<std::string> &env, const std::string &out_dir,
                              Environment environment = Environment::simulator) {
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run = wait_program(start_program(program, args, env, out_dir, environment), out_dir);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// How many times `needle` occurs in `text`.
inline std::size_t occurrences(const std::string &text, const std::string &needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

#ifdef EPD213_DEMO_PATH
// The demo executable, as start_program and run_program run programs.
inline pid_t start_demo(const std::vector<std::string> &env, const std::string &out_dir) {
  return start_program(EPD213_DEMO_PATH, {}, env, out_dir);
}
inline ProgramRun run_demo(const std::vector<std::string> &env, const std::string &out_dir) {
  return run_program(EPD213_DEMO_PATH, {}, env, out_dir);
}
#endif
