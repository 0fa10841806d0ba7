#include "core/program_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "data/program.h"

// The data folder of an installed program, relative to the folder of its
// executable; set by the build from the install layout.
#ifndef LQ_INSTALLED_DATA
#define LQ_INSTALLED_DATA "../share/lumiquad"
#endif

namespace lq {
namespace {

bool IsAbsolute(const char* p) {
    return p && p[0] == '/';
}

std::string WithoutTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool IsDirectory(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string InstalledDataDir(const std::string& executableDir) {
    return executableDir + "/" + LQ_INSTALLED_DATA;
}

// The home folder: HOME when it is absolute, else the password database's.
const char* HomeDir() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) return home;
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_dir : nullptr;
}

// The value of one assignment line of user-dirs.dirs, as the shell that
// sources the file reads it: a double-quoted text with backslash escapes, or
// a bare word. "$HOME" at the start stands for the home folder.
bool AssignedValue(const std::string& line, const std::string& name, const std::string& home,
                   std::string& value) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, name.size() + 1, name + "=") != 0) return false;
    i += name.size() + 1;
    std::string v;
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            v += line[i];
        }
    } else {
        const size_t end = line.find_first_of(" \t#", i);
        v = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    if (v.compare(0, 5, "$HOME") == 0 && (v.size() == 5 || v[5] == '/')) v = home + v.substr(5);
    value = v;
    return true;
}

}  // namespace

std::string ChooseProgramDir(const std::string& executableDir, bool executableDirWritable,
                             const char* xdgConfigHome, const char* home, bool installed) {
    if (executableDirWritable && !installed) return executableDir;
    // A relative XDG_CONFIG_HOME is invalid and to be ignored.
    if (IsAbsolute(xdgConfigHome)) return WithoutTrailingSlashes(xdgConfigHome) + "/lumiquad";
    if (IsAbsolute(home)) {
        const std::string h = WithoutTrailingSlashes(home);
        return (h == "/" ? "" : h) + "/.config/lumiquad";
    }
    // Nowhere better: a copy's stores fail as they would have beside it; an
    // installed program stores nothing rather than write into its prefix.
    return installed ? std::string() : executableDir;
}

std::string ResourceDir(const std::string& executableDir) {
    return IsInstalledProgram(executableDir) ? InstalledDataDir(executableDir) : executableDir;
}

bool IsInstalledProgram(const std::string& executableDir) {
    return !IsFile(executableDir + "/" + kUirFileName) &&
           IsFile(InstalledDataDir(executableDir) + "/" + kUirFileName);
}

std::string ProgramDir(const std::string& executableDir) {
    const bool installed = IsInstalledProgram(executableDir);
    const bool writable = faccessat(AT_FDCWD, executableDir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    return ChooseProgramDir(executableDir, writable, std::getenv("XDG_CONFIG_HOME"), HomeDir(),
                            installed);
}

std::string ChooseDocumentsDir(const std::string& userDirs, const char* documentsEnv,
                               const std::string& home) {
    std::string found;
    bool inFile = false;
    std::istringstream lines(userDirs);
    for (std::string line; std::getline(lines, line);) {
        std::string v;
        if (AssignedValue(line, "XDG_DOCUMENTS_DIR", home, v)) {
            found = v;
            inFile = true;
        }
    }
    if (!inFile && documentsEnv) found = documentsEnv;
    return found.empty() ? home : WithoutTrailingSlashes(found);
}

std::string ParameterDir(const std::string& executableDir, const std::string& programDir) {
    if (!IsInstalledProgram(executableDir)) return programDir;
    const char* homeDir = HomeDir();
    const std::string home = homeDir ? WithoutTrailingSlashes(homeDir) : std::string();
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string config = IsAbsolute(xdg) ? std::string(xdg) : home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::stringstream text;
    text << in.rdbuf();
    const std::string docs = ChooseDocumentsDir(text.str(), std::getenv("XDG_DOCUMENTS_DIR"), home);
    // The dialogue cannot start in a folder that is not there.
    if (IsAbsolute(docs.c_str()) && IsDirectory(docs)) return docs;
    return home;
}

bool MakeProgramDir(const std::string& dir) {
    if (dir.empty()) return false;
    if (IsDirectory(dir)) return true;
    const size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeProgramDir(dir.substr(0, slash)))
        return false;
    return mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(dir));
}

}  // namespace lq
