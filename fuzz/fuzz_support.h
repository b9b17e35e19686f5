// Shared pieces of the fuzz targets: a private scratch folder in /dev/shm,
// small table images built in memory, the library's messages kept quiet, and
// a check that no input leaves a descriptor open (or closes one of ours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <quillbox/vellum.hpp>

namespace quillbox::fuzz {

struct Field {
  std::string name;
  char type;
  uint8_t width;
  uint8_t decimals = 0;
};

// The bytes of a table: 32-byte header, descriptors, terminator, records
// (each given in full, deletion flag first), end-of-file marker.
std::vector<uint8_t> table_image(uint8_t version, const std::vector<Field>& fields,
                                 const std::vector<std::string>& records, bool production_mdx);
// One record: the deletion flag and each value padded with blanks to its width.
std::string record_of(const std::vector<Field>& fields, const std::vector<std::string>& values);

// The process's scratch folder (made once, removed at exit), emptied of the
// files the last input left, and a path inside it.
void clear_scratch();
std::string scratch_path(const char* file_name);
void write_bytes(const std::string& path, const uint8_t* data, size_t size);
void copy_file(const std::string& from, const std::string& to);

// Call once before the first input: quiets the messages, records the open
// descriptors. Then call check_descriptors() after each input: it aborts when
// the set of open descriptors changed.
void start_target();
void check_descriptors();

// Reads every field of the current record: plain getfld with a buffer of
// exactly the size the method's contract asks for (character, date, logical
// fields), the sized form for numbers and memos.
void read_all_fields(Vellum& table);

}  // namespace quillbox::fuzz
