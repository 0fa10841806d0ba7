// Runs the built lumiquad-cli as a process, with its output captured in
// files of a temporary folder that lives as long as the fixture.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace lq::test {

// The path is joined to LQ_RUNTIME_DIR by literal concatenation at compile time, so the macro must
// expand to a string literal.
inline const char* CliPath() {
    return LQ_RUNTIME_DIR "/lumiquad-cli";
}

struct CliResult {
    int exitCode = -1;  // -1: did not exit normally
    std::string out;
    std::string err;
};

// Binary mode keeps CRLF line ends as they are; a file that cannot be opened yields an empty
// string.
inline std::string ReadWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Splits on '\n' only, so a '\r' stays at the end of each line; a final newline adds no empty
// line, and empty text gives none.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// A started lumiquad-cli; Wait() collects it.
class CliProcess {
  public:
    // Unique gives each process its own stdout and stderr files, so several runs in one folder
    // never share output.
    CliProcess(TempDir& dir, const std::vector<std::string>& args) {
        outPath_ = dir.Unique("stdout");
        errPath_ = dir.Unique("stderr");
        std::vector<std::string> all{CliPath()};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = SpawnWithFiles(all, "/dev/null", outPath_, errPath_);
    }
    // Kills and reaps a process that Wait never collected, so a test that stops early leaves no
    // running child behind.
    ~CliProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string OutSoFar() const { return ReadWhole(outPath_); }

    // The files are read only after waitpid returns, so they are complete; clearing pid_ keeps the
    // destructor from signalling a reused pid.
    CliResult Wait() {
        CliResult r;
        if (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
                r.exitCode = WEXITSTATUS(status);
            pid_ = -1;
        }
        r.out = ReadWhole(outPath_);
        r.err = ReadWhole(errPath_);
        return r;
    }

  private:
    pid_t pid_ = -1;
    std::string outPath_, errPath_;
};

inline CliResult RunCli(TempDir& dir, const std::vector<std::string>& args) {
    CliProcess p(dir, args);
    return p.Wait();
}

}  // namespace lq::test
