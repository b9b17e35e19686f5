/*
 * Builds candidate paths for a table's companion file and asks the file system which one is there.
 * The lookup tries the spellings beside the given path first, and resolves the table's symbolic
 * link only when those all miss. Naming a new file reads just the table path's text and never
 * touches the disk. Both share the helpers that locate an extension and change its case.
 */
#include "platform/companion_names.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

namespace quillbox {
namespace {

// Where the extension of the path's file name starts (behind its last dot);
// npos when the file name has none.
size_t extension_start(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: data.v1/people has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot + 1;
}

std::string with_extension_case(std::string path, bool upper) {
  size_t start = extension_start(path);
  if (start == std::string::npos) return path;
  for (size_t i = start; i < path.size(); ++i) {
    // toupper and tolower are undefined for negative values, which a plain char above 127 may be.
    unsigned char c = static_cast<unsigned char>(path[i]);
    path[i] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
  }
  return path;
}

bool exists(const std::string& path) {
  struct stat info;
  // stat follows links, so a dangling link counts as absent.
  return stat(path.c_str(), &info) == 0;
}

// The format's name and its two letter cases, without repeats.
std::vector<std::string> names_beside(const std::string& table_path, CompanionRule format_name) {
  std::string name = format_name(table_path);
  std::vector<std::string> names = {name};
  for (bool upper : {true, false}) {
    std::string other = with_extension_case(name, upper);
    // PEOPLE.DBt yields three names; PEOPLE.mdx yields two, since its lower-case form equals the
    // first.
    if (other != names.front() && (names.size() < 2 || other != names[1])) names.push_back(other);
  }
  return names;
}

// The file a symbolic link finally leads to; empty for anything else.
std::string link_target(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
  char* resolved = realpath(path.c_str(), nullptr);
  // A dangling link ends here, and the caller then skips the second search.
  if (resolved == nullptr) return {};
  std::string target = resolved;
  std::free(resolved);
  return target;
}

}  // namespace

std::string find_companion(const std::string& table_path, CompanionRule format_name) {
  for (const std::string& name : names_beside(table_path, format_name)) {
    if (exists(name)) return name;
  }
  if (std::string target = link_target(table_path); !target.empty()) {
    for (const std::string& name : names_beside(target, format_name)) {
      if (exists(name)) return name;
    }
  }
  // The returned path may not exist, so a result is no proof of a file.
  return format_name(table_path);
}

std::string new_companion_name(const std::string& table_path, CompanionRule format_name) {
  size_t start = extension_start(table_path);
  std::string name = format_name(table_path);
  if (start == std::string::npos) return name;
  bool has_letter = false, all_upper = true;
  for (size_t i = start; i < table_path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(table_path[i]);
    if (std::isalpha(c)) {
      has_letter = true;
      all_upper = all_upper && std::isupper(c);
    }
  }
  // Mixed case such as Dbf, or an extension without letters, gives lower case; digits don't affect
  // the choice.
  return with_extension_case(name, has_letter && all_upper);
}

}  // namespace quillbox
