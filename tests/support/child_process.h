#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvex::test {

// A program of the project started as a user or a script starts it, its standard output and
// error caught. The destructor kills it when it still runs.
class ChildProcess {
public:
    // Changes to the environment the child inherits: a value sets the variable, nullopt
    // removes it.
    using Environment = std::map<std::string, std::optional<std::string>>;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Spawn(const std::string& binary, const std::vector<std::string>& args,
               const Environment& changes = {});

    // One line of standard output, without its newline; empty when none came in time.
    std::string ReadLine(int timeoutMs = 5000);
    // The wait status, or -1 when the child was still running after timeoutMs.
    int Wait(int timeoutMs = 5000);
    // After the child ended: all it wrote to standard output or standard error.
    std::string Stdout();
    std::string Stderr();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

}  // namespace korvex::test
