// The bridge's log: one line per call on standard error, whole, from any
// thread. When standard error is the systemd journal (JOURNAL_STREAM names
// it), each line starts with its syslog priority ("<4>"), so that the
// journal files warnings and errors as such; otherwise lines are plain.
#pragma once

#include <string>

namespace lq::bridge {

enum class LogLevel { Error = 3, Warning = 4, Notice = 5, Info = 6 };

void LogLine(LogLevel level, const std::string& line);
inline void LogLine(const std::string& line) {
    LogLine(LogLevel::Info, line);
}

// True when JOURNAL_STREAM ("DEVICE:INODE") names the file behind `fd`.
bool StreamIsJournal(const char* journalStream, int fd);

}  // namespace lq::bridge
