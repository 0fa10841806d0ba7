/*
 * Writes log lines to standard error, one at a time under a mutex, so lines from different threads
 * do not interleave. When standard error is the journal stream systemd names in JOURNAL_STREAM,
 * each line starts with a "<level>" prefix, which journald reads as the priority.
 */
#include "bridge/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace lq::bridge {
namespace {

std::mutex logMutex;

}  // namespace

bool StreamIsJournal(const char* journalStream, int fd) {
    if (!journalStream) return false;
    uintmax_t dev = 0, ino = 0;
    char end = 0;
    // JOURNAL_STREAM holds "device:inode". The trailing %c makes sscanf return 3 when anything
    // follows, so only an exact "8:12345" form gives 2.
    if (std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%c", &dev, &ino, &end) != 2)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    // Matches only when standard error is that very stream, not merely some stream the journal
    // collects.
    return static_cast<uintmax_t>(st.st_dev) == dev && static_cast<uintmax_t>(st.st_ino) == ino;
}

void LogLine(LogLevel level, const std::string& line) {
    // Decided once: standard error does not change under a running process.
    static const bool journal = StreamIsJournal(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
    std::lock_guard<std::mutex> lock(logMutex);
    if (journal)
        std::fprintf(stderr, "<%d>lumiquad-bridge: %s\n", static_cast<int>(level), line.c_str());
    else
        std::fprintf(stderr, "lumiquad-bridge: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace lq::bridge
