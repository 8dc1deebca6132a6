// Runs the demo executable on the simulated board and captures what it printed.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct DemoRun {
  std::string out;   // standard output, byte for byte
  std::string err;   // standard error
  int status = -1;   // exit status, or -1 when it did not exit normally
  double seconds = 0;
};

// Runs `program` with `args`. `env` entries are NAME=value pairs added to a clean simulator
// environment; the run's files go to `out_dir` (created), which is also the working directory,
// so tests never write into the source tree.
inline DemoRun run_program(const std::string &program, const std::vector<std::string> &args,
                           const std::vector<std::string> &env, const std::string &out_dir) {
  namespace fs = std::filesystem;
  fs::create_directories(out_dir);
  const std::string out_file = out_dir + "/stdout.txt";
  const std::string err_file = out_dir + "/stderr.txt";
  std::vector<std::string> vars = {"EPD213_SIM_OUT=" + out_dir, "PATH=/usr/bin:/bin"};
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char *> envp;
  for (auto &v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    chdir(out_dir.c_str());
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  DemoRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  auto slurp = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  run.out = slurp(out_file);
  run.err = slurp(err_file);
  return run;
}

#ifdef EPD213_DEMO_PATH
// The demo executable, as run_program() runs programs.
inline DemoRun run_demo(const std::vector<std::string> &env, const std::string &out_dir) {
  return run_program(EPD213_DEMO_PATH, {}, env, out_dir);
}
#endif
