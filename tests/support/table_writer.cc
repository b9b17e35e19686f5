/*
 * Builds a table in memory as header, field descriptors, terminator, records and optional end
 * mark, and moves whole files to and from disk. record() and table_bytes() both take their widths
 * from the spec's fields, so a record must be built with the fields it is written under.
 */
#include "support/table_writer.h"

#include <fstream>
#include <stdexcept>

#include "platform/coding.h"

namespace quillbox::test {

std::string record(const TableSpec& spec, const std::vector<std::string>& values,
                   char deletion_flag) {
  std::string bytes(1, deletion_flag);
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    // Missing values become blanks and surplus ones are ignored. Padding goes on the right for
    // numbers too: "42" in width 5 is "42" and three blanks.
    std::string value = i < values.size() ? values[i] : std::string();
    value.resize(spec.fields[i].width, ' ');
    bytes += value;
  }
  return bytes;
}

std::vector<uint8_t> table_bytes(const TableSpec& spec) {
  // Starts at 1 for the deletion flag: widths 5 and 10 give 16.
  uint16_t record_length = 1;
  for (const FieldSpec& f : spec.fields) record_length += f.width;
  // Two fields and no extra bytes give 32 + 64 + 1 = 97, the offset of the first record.
  uint16_t header_length = static_cast<uint16_t>(32 + 32 * spec.fields.size() + 1 + spec.header_extra);

  std::vector<uint8_t> out(header_length, 0);
  out[0] = spec.version;
  out[1] = 126;  // 2026
  out[2] = 1;
  out[3] = 1;
  put_u32(&out[4], static_cast<uint32_t>(spec.records.size()));
  put_u16(&out[8], header_length);
  put_u16(&out[10], record_length);
  out[28] = spec.production_mdx;
  out[29] = spec.code_page;
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    uint8_t* d = &out[32 + 32 * i];
    const FieldSpec& f = spec.fields[i];
    // The type sits at byte 11, so a longer name is cut, and one of 11 characters has no closing
    // zero.
    for (size_t c = 0; c < f.name.size() && c < 11; ++c) d[c] = static_cast<uint8_t>(f.name[c]);
    d[11] = static_cast<uint8_t>(f.type);
    d[16] = f.width;
    d[17] = f.decimals;
    d[18] = f.flags;
  }
  out[32 + 32 * spec.fields.size()] = 0x0D;
  for (const std::string& r : spec.records) {
    // A wrong length would shift every record behind it.
    if (r.size() != record_length) throw std::invalid_argument("record of the wrong length");
    out.insert(out.end(), r.begin(), r.end());
  }
  if (spec.eof_marker) out.push_back(0x1A);
  return out;
}

void write_table(const std::string& path, const TableSpec& spec) {
  write_file(path, table_bytes(spec));
}

std::vector<uint8_t> read_file(const std::string& path) {
  // Opened at the end so that tellg() gives the size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // In one read: tests read whole index files after every step of long loops.
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Drops the tail if fewer bytes arrived than the size promised.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quillbox::test
