// Starting a program under test with its standard streams on files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lq::test {

// Starts argv[0] (a path) with standard input read from `in` and standard
// output and error written to `out` and `err` (created or emptied); an empty
// path leaves that stream as this process has it. `envp` null: this process's
// environment. The child's pid, or -1.
inline pid_t SpawnWithFiles(const std::vector<std::string>& argv, const std::string& in,
                            const std::string& out, const std::string& err,
                            char* const* envp = nullptr) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!in.empty()) posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    for (const auto& [fd, path] : {std::pair{1, &out}, std::pair{2, &err}})
        if (!path->empty())
            posix_spawn_file_actions_addopen(&fa, fd, path->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp ? envp : environ);
    posix_spawn_file_actions_destroy(&fa);
    return r == 0 ? pid : -1;
}

}  // namespace lq::test
