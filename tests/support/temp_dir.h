// A fresh folder under the temporary directory, removed with everything in it
// when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace lq::test {

class TempDir {
  public:
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "lq-XXXXXX").string();
        if (mkdtemp(t.data()) != nullptr) path_ = t;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string operator/(const std::string& name) const { return File(name); }
    // A name not handed out before in this folder.
    std::string Unique(const std::string& stem) { return File(stem + "-" + std::to_string(++n_)); }

  private:
    std::string path_;
    int n_ = 0;
};

}  // namespace lq::test
