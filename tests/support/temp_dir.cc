#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>

#include "support/fixtures.h"

namespace quillbox::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillbox-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TempDir::copy_fixture(const std::string& name) const {
  std::string target = path(name);
  std::filesystem::copy_file(fixture_path(name), target,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  return target;
}

}  // namespace quillbox::test
