// Starts a program with an argument list (never through a shell) and waits for it.
#pragma once
#include <string>
#include <vector>

// args[0] is the program, looked up in PATH. Returns its exit status (0 = success), 128 + the
// signal when it was killed, or -1 when it could not be started.
int RunProgramAndWait(const std::vector<std::string>& args);

struct TLaunchOptions {
  std::vector<std::string> ExtraEnvironment;  // "NAME=value", added to (or replacing) the caller's
  bool NoInput = false;                       // standard input from /dev/null
  std::string* Output = nullptr;              // receives standard output when set
};
int RunProgramAndWait(const std::vector<std::string>& args, const TLaunchOptions& options);
