// Writing: the text of a document and the safe replacement of the target
// file through a temporary file in the same directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "data/ini.h"
#include "data/ini_detail.h"

namespace lq {
namespace ini_detail {
namespace {

void AppendValue(std::string& out, std::string_view value, bool quoted) {
    if (quoted) out += '"';
    out.append(value);
    if (quoted) out += '"';
}

void AppendItem(std::string& out, const IniItem& item, size_t maxLine) {
    const std::string_view tag(item.tag);
    const std::string_view value(item.value);
    if (maxLine == 0 || value.size() <= maxLine) {
        out.append(tag.substr(0, kMaxNameLength));
        out += " = ";
        AppendValue(out, value, item.quoted);
        out += "\r\n";
        return;
    }
    // Pieces cut by bytes; an escape sequence may straddle two pieces,
    // reading joins them before decoding.
    const std::string_view base = tag.substr(0, kMaxContinuationTag);
    size_t k = 1;
    for (size_t at = 0; at < value.size(); at += maxLine, ++k) {
        char number[32];
        std::snprintf(number, sizeof number, " Line%04zu", k);
        out.append(base);
        out += number;
        out += " = ";
        AppendValue(out, value.substr(at, maxLine), item.quoted);
        out += "\r\n";
    }
}

// Maps the errno of a failed write, flush or close onto a result code.
int WriteErrorCode(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return INI_DISK_FULL;
        case EACCES:
        case EPERM:
        case EROFS:
            return INI_NOT_WRITABLE;
        default:
            return INI_IO_ERROR;
    }
}

// Records a system error as the cause and returns `code`.
int Fail(IniFileCause& cause, int code, int err) {
    cause = {IniFileCause::kSystem, err, {}};
    return code;
}

// The target's directory with its trailing slash, or "" for a bare name.
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct Target {
    bool exists = false;
    mode_t mode = 0;  // of an existing target
    std::string dir;  // DirectoryOf the path
};

// An existing target must be a regular file that opens for reading and
// writing. A missing one is not probed under its own name: creating the
// temporary file decides whether the directory takes it.
int ProbeTarget(FileCalls& fs, const std::string& path, Target* target, IniFileCause& cause) {
    if (path.empty()) return Fail(cause, INI_NOT_WRITABLE, ENOENT);
    target->dir = DirectoryOf(path);
    struct stat st {};
    if (fs.Stat(path, &st) != 0) {
        if (errno != ENOENT) return Fail(cause, INI_NOT_WRITABLE, errno);
        target->exists = false;
        return INI_OK;
    }
    if (!S_ISREG(st.st_mode)) {
        cause.kind = IniFileCause::kNotRegular;
        return INI_NOT_WRITABLE;
    }
    const int fd = fs.Open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return Fail(cause, INI_NOT_WRITABLE, errno);
    fs.Close(fd);
    target->mode = st.st_mode & 07777;
    target->exists = true;
    return INI_OK;
}

// Every temporary name in `dir` is in use: the cause names the folder.
int NoTempName(IniFileCause& cause, const std::string& dir) {
    cause = {IniFileCause::kNoTempName, 0, dir.empty() ? std::string(".") : dir};
    if (cause.folder.size() > 1 && cause.folder.back() == '/') cause.folder.pop_back();
    return INI_TOO_MANY_TEMP_FILES;
}

// The name of temporary file number `n` in `dir`.
std::string TempName(const std::string& dir, int n) {
    return dir + "ini$$" + std::to_string(n) + ".CVI";
}

// A writer holds a lock on its temporary file for as long as the file has a
// name; a named one whose lock is free was left by a writer that died.
// Removes such a file and says so; false for a file in use (or one that is
// gone or cannot be examined).
bool RemoveIfStale(FileCalls& fs, const std::string& name) {
    const int fd = fs.Open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    bool stale = false;
    if (fs.Flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The name must still be this file: a writer that finished may have
        // renamed it away and another may have taken the name since.
        struct stat held {};
        struct stat now {};
        stale = ::fstat(fd, &held) == 0 && fs.Stat(name, &now) == 0 && S_ISREG(now.st_mode) &&
                held.st_ino == now.st_ino && held.st_dev == now.st_dev && fs.Unlink(name) == 0;
    }
    fs.Close(fd);
    return stale;
}

// Removes every stale "ini$$N.CVI" of `dir` (best effort).
void RemoveStaleTempFiles(FileCalls& fs, const std::string& dir) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n.size() < 10 || n.size() > 12 || n.substr(0, 5) != "ini$$" ||
            n.substr(n.size() - 4) != ".CVI")
            continue;
        const std::string_view digits = n.substr(5, n.size() - 9);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            names.emplace_back(n);
    }
    ::closedir(d);
    for (const std::string& n : names) RemoveIfStale(fs, dir + n);
}

// Gives the locked temporary file `fd` the first free "ini$$N.CVI" (N =
// 0..999) of `dir`; a name left by a dead writer is free. `unnamed`: `fd` is
// an unnamed file that gets its name here (linked); otherwise the named file
// is created here and `fd` receives it. For a missing target this is also the
// writability probe, so any refusal other than a name in use means the
// target is not writable.
int NameTempFile(FileCalls& fs, const std::string& dir, bool targetExists, bool unnamed,
                 std::string* name, int* fd, IniFileCause& cause) {
    int accessRefusals = 0;
    for (int n = 0; n <= 999; ++n) {
        std::string candidate = TempName(dir, n);
        int r;
        int err;
        do {
            if (unnamed) {
                r = fs.Link(*fd, candidate);
            } else {
                r = fs.Open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (r >= 0) {
                    *fd = r;
                    fs.Flock(r, LOCK_EX);
                }
            }
            err = errno;
        } while (r < 0 && (err == EINTR || (err == EEXIST && RemoveIfStale(fs, candidate))));
        if (r >= 0) {
            *name = std::move(candidate);
            return INI_OK;
        }
        if (err == EEXIST) continue;
        if (err == EACCES || err == EPERM) {
            if (++accessRefusals >= 100) return Fail(cause, INI_NOT_WRITABLE, err);
            continue;
        }
        return Fail(cause, targetExists ? INI_CANNOT_CREATE_TEMP : INI_NOT_WRITABLE, err);
    }
    return NoTempName(cause, dir);
}

int WriteAll(FileCalls& fs, int fd, std::string_view text, IniFileCause& cause) {
    while (!text.empty()) {
        const size_t chunk = std::min(text.size(), kWriteBufferSize);
        const ssize_t n = fs.Write(fd, text.data(), chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(cause, WriteErrorCode(errno), errno);
        }
        if (n == 0) return Fail(cause, INI_IO_ERROR, EIO);
        text.remove_prefix(static_cast<size_t>(n));
    }
    return INI_OK;
}

// Makes the rename itself durable; best effort, the new file is already
// complete and in place.
void SyncDirectory(FileCalls& fs, const std::string& dir) {
    const int fd = fs.Open(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    fs.Fsync(fd);
    fs.Close(fd);
}

}  // namespace

int FileCalls::Stat(const std::string& path, struct stat* st) {
    return ::stat(path.c_str(), st);
}
int FileCalls::Open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags, mode);
}
ssize_t FileCalls::Write(int fd, const char* data, size_t size) {
    return ::write(fd, data, size);
}
int FileCalls::Fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int FileCalls::Fsync(int fd) {
    return ::fsync(fd);
}
int FileCalls::Close(int fd) {
    return ::close(fd);
}
int FileCalls::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}
int FileCalls::Unlink(const std::string& path) {
    return ::unlink(path.c_str());
}
int FileCalls::Flock(int fd, int operation) {
    int r;
    do r = ::flock(fd, operation);
    while (r != 0 && errno == EINTR);
    return r;
}
int FileCalls::Link(int fd, const std::string& path) {
    // Naming an open file by its descriptor alone needs a privilege; the
    // descriptor's entry under /proc does the same for anyone.
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

FileCalls& SystemFileCalls() {
    static FileCalls calls;  // stateless
    return calls;
}

int CheckWritable(const std::string& path, IniFileCause* causeOut, FileCalls& fs) {
    IniFileCause unused;
    IniFileCause& cause = ResetCause(causeOut, unused);
    Target target;
    if (const int r = ProbeTarget(fs, path, &target, cause); r != INI_OK) return r;
    const std::string& dir = target.dir;
    // The directory must take the temporary file: an unnamed file shows it
    // without leaving anything behind, even if this process dies here.
    const std::string folder = dir.empty() ? std::string(".") : dir;
    const int fd = fs.Open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        fs.Close(fd);
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // A file system without unnamed files: ask for the permission instead.
        if (::access(folder.c_str(), W_OK | X_OK) != 0) return Fail(cause, INI_NOT_WRITABLE, errno);
    } else {
        return Fail(cause, INI_NOT_WRITABLE, errno);
    }
    struct stat st {};
    for (int n = 0; n <= 999; ++n) {
        const std::string name = TempName(dir, n);
        if ((fs.Stat(name, &st) != 0 && errno == ENOENT) || RemoveIfStale(fs, name)) return INI_OK;
    }
    return NoTempName(cause, dir);
}

// Writes `text` to `path` so that the target is at every moment either the
// old file or the complete new one; a missing target stays missing until the
// complete new file is renamed to its name. The temporary file is unnamed
// while it is written and holds its name only from just before the rename,
// under a lock, so a writer killed at any moment leaves at most a file that
// the next writer recognizes as stale and removes.
int ReplaceFile(const std::string& path, std::string_view text, IniFileCause* causeOut,
                FileCalls& fs) {
    IniFileCause unused;
    IniFileCause& cause = ResetCause(causeOut, unused);
    Target target;
    if (const int r = ProbeTarget(fs, path, &target, cause); r != INI_OK) return r;
    const std::string& dir = target.dir;

    std::string tempName;
    int fd;
    do fd = fs.Open(dir.empty() ? "." : dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    const bool unnamed = fd >= 0;
    if (unnamed) {
        fs.Flock(fd, LOCK_EX);
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // A file system without unnamed files: the file is named from the start.
        if (const int r = NameTempFile(fs, dir, target.exists, false, &tempName, &fd, cause);
            r != INI_OK)
            return r;
    } else if (errno == EACCES || errno == EPERM) {
        return Fail(cause, INI_NOT_WRITABLE, errno);  // the folder takes no new file
    } else {
        return Fail(cause, target.exists ? INI_CANNOT_CREATE_TEMP : INI_NOT_WRITABLE, errno);
    }

    // A replaced file keeps its permissions.
    if (target.exists) (void)fs.Fchmod(fd, target.mode);
    int result = WriteAll(fs, fd, text, cause);
    if (result == INI_OK && fs.Fsync(fd) != 0) result = Fail(cause, WriteErrorCode(errno), errno);
    if (result == INI_OK && unnamed)
        result = NameTempFile(fs, dir, target.exists, true, &tempName, &fd, cause);
    // The lock outlives the descriptor whose close reports the write's last
    // errors: it goes only after the rename.
    const int lockHolder = result == INI_OK ? ::dup(fd) : -1;
    if (fs.Close(fd) != 0 && result == INI_OK) result = Fail(cause, WriteErrorCode(errno), errno);
    if (result == INI_OK && fs.Rename(tempName, path) != 0)
        result = Fail(cause, INI_IO_ERROR, errno);
    if (result != INI_OK && !tempName.empty()) fs.Unlink(tempName);
    if (lockHolder >= 0) ::close(lockHolder);
    if (result != INI_OK) return result;
    SyncDirectory(fs, dir);
    RemoveStaleTempFiles(fs, dir);
    return INI_OK;
}

}  // namespace ini_detail

using namespace ini_detail;

std::string Ini_Format(const IniDocument* doc) {
    std::string out;
    if (!doc) return out;
    const size_t maxLine =
        doc->maxValueLineLength <= 0
            ? 0
            : static_cast<size_t>(std::min(doc->maxValueLineLength, kMaxValueLineLimit));
    for (const IniSection& section : doc->sections) {
        out += '[';
        out += section.name;
        out += "]\r\n";
        for (const IniItem& item : section.items) AppendItem(out, item, maxLine);
        out += "\r\n";
    }
    return out;
}

int Ini_CheckWritable(const std::string& path, IniFileCause* cause) {
    try {
        return CheckWritable(path, cause);
    } catch (const std::bad_alloc&) {
        return INI_OUT_OF_MEMORY;
    }
}

int Ini_WriteToFile(IniDocument* doc, const std::string& path, IniFileCause* cause) {
    if (cause) *cause = IniFileCause{};
    if (!doc) return INI_NULL_ARGUMENT;
    try {
        return ReplaceFile(path, Ini_Format(doc), cause);
    } catch (const std::bad_alloc&) {
        return INI_OUT_OF_MEMORY;
    }
}

}  // namespace lq
