// What the benchmarks share. They use the library as a client program does,
// through its public headers and its shared library only, and time the work
// end to end: from the table's open (a new table's create) to its close.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <quillbox/engine.h>
#include <quillbox/vellum.hpp>

namespace quillbox::bench {

// Wall time, and the processor time the process used: on a busy machine the
// wall time says as much about the machine as about the library.
class Timer {
 public:
  double wall_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
  }
  double cpu_seconds() const { return double(std::clock() - cpu_) / CLOCKS_PER_SEC; }

 private:
  std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
  std::clock_t cpu_ = std::clock();
};

inline void report(const char* what, long count, const char* unit, const Timer& timer) {
  double wall = timer.wall_seconds(), cpu = timer.cpu_seconds();
  std::printf("%-44s %9ld in %7.3f s: %10.0f %s/s (processor %7.3f s)\n", what, count, wall,
              count / wall, unit, cpu);
}

[[noreturn]] inline void fail(const char* what, const char* why) {
  std::fprintf(stderr, "bench: %s: %s\n", what, why);
  std::exit(1);
}

struct BenchField {
  const char* name;
  char type;
  int width;
  int decimals;
};

// Writes a dBASE III table of `count` records straight to the file, each
// record's bytes from `record(i, bytes)` (i from 0; the deletion flag is
// set blank before the call). Set-up only: it is never timed.
template <typename RecordBytes>
void write_table(const std::string& path, const std::vector<BenchField>& fields, long count,
                 RecordBytes record) {
  int record_length = 1;
  for (const BenchField& f : fields) record_length += f.width;
  std::vector<uint8_t> header(32 + 32 * fields.size() + 1, 0);
  auto put16 = [&](size_t at, unsigned v) {
    header[at] = v & 0xFF;
    header[at + 1] = (v >> 8) & 0xFF;
  };
  header[0] = 3;
  header[1] = 126;
  header[2] = header[3] = 1;
  for (int b = 0; b < 4; ++b) header[4 + b] = static_cast<uint8_t>(count >> (8 * b));
  put16(8, static_cast<unsigned>(header.size()));
  put16(10, static_cast<unsigned>(record_length));
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* d = header.data() + 32 + 32 * i;
    std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
    d[11] = static_cast<uint8_t>(fields[i].type);
    d[16] = static_cast<uint8_t>(fields[i].width);
    d[17] = static_cast<uint8_t>(fields[i].decimals);
  }
  header.back() = 0x0D;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail(path.c_str(), "can't be written");
  std::fwrite(header.data(), 1, header.size(), f);
  std::vector<char> bytes(record_length + 1);
  for (long i = 0; i < count; ++i) {
    bytes[0] = ' ';
    record(i, bytes.data() + 1);
    std::fwrite(bytes.data(), 1, record_length, f);
  }
  std::fputc(0x1A, f);
  if (std::fclose(f) != 0) fail(path.c_str(), "can't be written");
}

// The production index's name beside the table.
inline std::string index_name(const std::string& path) { return path.substr(0, path.rfind('.')) + ".mdx"; }

// Creates a new, empty table through the library; an old file of that name
// (and its memo and index files) goes first.
inline void create_fresh(const std::string& path, const std::vector<NewField>& fields,
                         const NewMemoFile& memo = {}) {
  std::remove(path.c_str());
  std::remove(memo_file_name(path).c_str());
  std::remove(index_name(path).c_str());
  std::string problem;
  if (create_table(path.c_str(), fields, problem, memo) != 0) fail(path.c_str(), problem.c_str());
}

inline void open_or_fail(Vellum& table, const std::string& path) {
  if (!table) fail(path.c_str(), "no vellum object");
  if (table.open(path.c_str()) != 0) fail(path.c_str(), table.whaterror());
}

inline void close_or_fail(Vellum& table, const std::string& path) {
  if (table.close() != 0) fail(path.c_str(), table.whaterror());
}

inline void set_or_fail(Vellum& table, const char* field, const char* value) {
  if (table.setfld(field, value) != 0) fail(field, table.whaterror());
}

inline void write_or_fail(Vellum& table, long n) {
  if (int16_t rc = table.write(); rc != 0) {
    std::fprintf(stderr, "bench: write %ld failed with %d: %s\n", n, rc, table.whaterror());
    std::exit(1);
  }
}

// A folder for the files: the one given, else /dev/shm (memory: the figures
// show the library's own cost, not a disk's).
inline std::string folder_argument(int argc, char** argv, int index) {
  return argc > index ? argv[index] : "/dev/shm";
}

inline long count_argument(int argc, char** argv, int index, long fallback) {
  return argc > index ? std::atol(argv[index]) : fallback;
}

}  // namespace quillbox::bench
