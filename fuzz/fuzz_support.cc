#include "fuzz_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <quillbox/engine.h>

namespace quillbox::fuzz {
namespace {

std::string& scratch_folder() {
  static std::string folder;
  return folder;
}

void remove_scratch_files() {
  const std::string& folder = scratch_folder();
  if (folder.empty()) return;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::remove((folder + "/" + entry->d_name).c_str());
    }
    closedir(dir);
  }
}

void remove_scratch() {
  remove_scratch_files();
  rmdir(scratch_folder().c_str());
}

// Descriptor number and the file it names, for every open descriptor.
using Descriptors = std::vector<std::pair<int, std::pair<dev_t, ino_t>>>;

// The regular files among them: the library opens only those. (The fuzzing
// runtime opens pipes of its own now and then, to symbolize new functions.)
Descriptors open_descriptors(bool regular_files_only) {
  Descriptors found;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    struct stat st {};
    if (fd == own || fstat(fd, &st) != 0) continue;
    if (regular_files_only && !S_ISREG(st.st_mode)) continue;
    found.push_back({fd, {st.st_dev, st.st_ino}});
  }
  closedir(dir);
  return found;
}

// Every descriptor open before the first input, and the regular files among them.
Descriptors& baseline() {
  static Descriptors descriptors;
  return descriptors;
}
Descriptors& baseline_files() {
  static Descriptors descriptors;
  return descriptors;
}

void quiet(const char*, size_t) {}

}  // namespace

std::string record_of(const std::vector<Field>& fields, const std::vector<std::string>& values) {
  std::string record = " ";
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string value = i < values.size() ? values[i] : std::string();
    value.resize(fields[i].width, ' ');
    record += value;
  }
  return record;
}

std::vector<uint8_t> table_image(uint8_t version, const std::vector<Field>& fields,
                                 const std::vector<std::string>& records, bool production_mdx) {
  size_t record_length = 1;
  for (const Field& field : fields) record_length += field.width;
  size_t header_length = 32 + 32 * fields.size() + 1;
  std::vector<uint8_t> bytes(header_length, 0);
  //  offset size meaning
  //   0     1    version
  //   1     3    last update (year - 1900, month, day)
  //   4     4    record count
  //   8     2    header length
  //  10     2    record length
  //  28     1    production .mdx flag
  bytes[0] = version;
  bytes[1] = 124;
  bytes[2] = 1;
  bytes[3] = 1;
  uint32_t count = static_cast<uint32_t>(records.size());
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(count >> (8 * i));
  bytes[8] = static_cast<uint8_t>(header_length);
  bytes[9] = static_cast<uint8_t>(header_length >> 8);
  bytes[10] = static_cast<uint8_t>(record_length);
  bytes[11] = static_cast<uint8_t>(record_length >> 8);
  bytes[28] = production_mdx ? 1 : 0;
  // Descriptor: name 0-10, type 11, width 16, decimals 17.
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* d = bytes.data() + 32 + 32 * i;
    std::memcpy(d, fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 10));
    d[11] = static_cast<uint8_t>(fields[i].type);
    d[16] = fields[i].width;
    d[17] = fields[i].decimals;
  }
  bytes[header_length - 1] = 0x0D;
  for (const std::string& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  bytes.push_back(0x1A);
  return bytes;
}

void clear_scratch() {
  std::string& folder = scratch_folder();
  if (folder.empty()) {
    folder = "/dev/shm/quillbox_fuzz_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    std::atexit(remove_scratch);
  }
  remove_scratch_files();
}

std::string scratch_path(const char* file_name) { return scratch_folder() + "/" + file_name; }

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

void copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  write_bytes(to, bytes.data(), bytes.size());
}

void start_target() {
  static bool started = false;
  if (started) return;
  started = true;
  set_message_handler(quiet);
  baseline() = open_descriptors(false);
  baseline_files() = open_descriptors(true);
}

// Every descriptor open before the first input still names its file, and no
// other regular file is left open.
void check_descriptors() {
  Descriptors now = open_descriptors(false);
  bool kept = std::all_of(baseline().begin(), baseline().end(), [&](const auto& before) {
    return std::find(now.begin(), now.end(), before) != now.end();
  });
  if (kept && open_descriptors(true) == baseline_files()) return;
  std::fprintf(stderr, "open descriptors changed during an input:\n");
  for (const auto& [fd, file] : baseline()) std::fprintf(stderr, "  before: %d (inode %lu)\n", fd, file.second);
  for (const auto& [fd, file] : now) {
    char target[512] = {};
    readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    std::fprintf(stderr, "  after:  %d (inode %lu) %s\n", fd, file.second, target);
  }
  std::abort();
}

void read_all_fields(Vellum& table) {
  std::vector<std::string> seen;
  for (const FieldLayout& field : table_layout(table.data()).fields) {
    // getfld finds the first field of a name; a later one of the same name
    // (letter case aside) is not reachable, and has its own buffer size.
    std::string upper = field.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::find(seen.begin(), seen.end(), upper) != seen.end()) continue;
    seen.push_back(upper);
    size_t contract = 0;
    switch (field.type) {
      case 'D': contract = 9; break;
      case 'L': contract = 2; break;
      case 'N': case 'F': case 'M': contract = 0; break;
      default: contract = size_t{static_cast<uint8_t>(field.width)} + 1; break;
    }
    if (contract == 0) {
      // Sized: ask once for the size, then read with exactly that much.
      char probe[32];
      vellum_getfld_sized(&table.data(), field.name.c_str(), probe, sizeof probe);
      size_t needed = 0;
      if (std::sscanf(table.whaterror(), "Field value needs a buffer of %zu bytes", &needed) == 1 &&
          needed < (size_t{1} << 26)) {
        std::unique_ptr<char[]> value(new char[needed]);
        vellum_getfld_sized(&table.data(), field.name.c_str(), value.get(), needed);
      }
    } else {
      std::unique_ptr<char[]> value(new char[contract]);
      vellum_getfld(table.object(), field.name.c_str(), value.get());  // unsized: the C binding
    }
  }
  // Every field by number, repeated names too, with what its text stands for.
  int count = static_cast<int>(table_layout(table.data()).fields.size());
  for (int number = 1; number <= count; ++number) {
    std::string text;
    vellum_getfld_at(&table.data(), number, text);
    field_is_null(table.data(), number);
    field_is_binary(table.data(), number);
  }
}

}  // namespace quillbox::fuzz
