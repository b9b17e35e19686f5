// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillbox::test {

class TempDir {
 public:
  TempDir();
  // A folder under `base` instead of the system's temporary folder; under
  // /dev/shm, long loops of write-through writes don't wait for a disk.
  explicit TempDir(const std::filesystem::path& base);
  // Under /dev/shm when the system has it, else the system's temporary folder.
  static TempDir in_memory();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, and the path of a file in it.
  std::string path() const { return dir_.string(); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes `bytes` as the whole content of `name`; gives its path.
  std::string write(const std::string& name, std::string_view bytes) const;
  // The whole content of `name` (empty when it can't be read).
  std::string read(const std::string& name) const;
  // Copies a fixture file into the folder, so a test may change it.
  std::string copy_fixture(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace quillbox::test
