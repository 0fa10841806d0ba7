// Helpers of the INI store tests: a scratch directory per test and whole-file
// reads and writes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/ini.h"
#include "data/ini_detail.h"

namespace lq::ini_test {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

inline std::string ReadBytes(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

inline bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Names in `dir` (without . and ..), in no particular order.
inline std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    return names;
}

// Temporary files of writers still at work: a live writer keeps its file
// locked, so each file is written and then held locked until this goes.
class HeldFiles {
  public:
    HeldFiles() {
        // A thousand of them need more descriptors than a shell's default.
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 1100 &&
            files.rlim_max >= 1100) {
            files.rlim_cur = 1100;
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
    }
    ~HeldFiles() {
        for (const int fd : fds_) ::close(fd);
    }
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
    void Hold(const std::string& path, const std::string& bytes = "") {
        WriteBytes(path, bytes);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << path << ": descriptor limit too low";
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        fds_.push_back(fd);
    }

  private:
    std::vector<int> fds_;
};

// A fresh directory per test, removed with its contents afterwards.
class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lq_ini_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        const std::string cmd = "chmod -R u+rwx '" + dir_ + "' && rm -rf '" + dir_ + "'";
        // A fortified build warns about a discarded result, even through a cast.
        const int cleaned = std::system(cmd.c_str());
        (void)cleaned;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Reads `bytes` through a file into a fresh document; with `maxBytes`, under
    // that byte limit instead of the store's own.
    IniHandle ReadText(const std::string& bytes, int* result = nullptr, size_t maxBytes = 0) {
        const std::string path = Path("input.ini");
        WriteBytes(path, bytes);
        IniHandle doc = Ini_NewHandle();
        const int r = maxBytes ? ini_detail::ReadFile(doc.get(), path, maxBytes, nullptr)
                               : Ini_ReadFromFile(doc.get(), path);
        if (result) *result = r;
        return doc;
    }

    std::string dir_;
};

}  // namespace lq::ini_test
