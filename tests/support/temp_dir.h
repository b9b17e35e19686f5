// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace quillbox::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Path of a file in the folder.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Copies a fixture file into the folder, so a test may change it.
  std::string copy_fixture(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace quillbox::test
