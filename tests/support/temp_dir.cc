/*
 * Creates a uniquely named folder, offers whole-file helpers inside it and deletes the tree on
 * destruction. The constructors throw when no folder can be made, so a live object starts with an
 * existing one.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/fixtures.h"

namespace quillbox::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
  std::string pattern = (base / "quillbox-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

TempDir TempDir::in_memory() {
  // With an error code, a missing /dev/shm reads as false instead of throwing.
  std::error_code no_shm;
  return std::filesystem::is_directory("/dev/shm", no_shm) ? TempDir("/dev/shm") : TempDir();
}

TempDir::~TempDir() {
  // A destructor must not throw, so a failed removal is ignored.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TempDir::write(const std::string& name, std::string_view bytes) const {
  std::string full = path(name);
  // The temporary stream closes at the end of this statement, so the bytes are flushed before the
  // path is returned.
  std::ofstream(full, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempDir::copy_fixture(const std::string& name) const {
  std::string target = path(name);
  std::filesystem::copy_file(fixture_path(name), target,
                             std::filesystem::copy_options::overwrite_existing);
  // The copy takes over the fixture's permissions, so a read-only fixture needs write access
  // added.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  return target;
}

}  // namespace quillbox::test
