// A fresh temporary folder for one test, removed with everything in it when
// the object goes out of scope.
#pragma once

#include <string>
#include <string_view>

namespace quillbox::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The full path of `name` inside the folder.
  std::string file(std::string_view name) const;
  // Writes `bytes` as the whole content of `name`; gives its full path.
  std::string write(std::string_view name, std::string_view bytes) const;
  // The whole content of `name` (empty when it can't be read).
  std::string read(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace quillbox::testing
