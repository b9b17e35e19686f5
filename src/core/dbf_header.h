// The 32-byte table file header, held in memory exactly as in the file.
//
//  offset size  meaning
//   0      1    version: 3 plain, 0x83 memo of 512-byte blocks, 0x8B memo with block headers
//   1      3    date of last update: year - 1900, month, day
//   4      4    record_count, unsigned
//   8      2    header_length: header + descriptors + terminator = offset of record 1
//  10      2    record_length, deletion flag included
//  12      2    reserved; every header write stores the low 16 bits of the
//               current record number here (the value read is not used)
//  14     14    reserved, written back as read
//  28      1    production_mdx: nonzero when a production .mdx belongs to the table
//  29      3    reserved, written back as read
//
// Field descriptors (32 bytes each) follow at offset 32, then the terminator 0x0D:
//   0 11 name, NUL-padded     11 1 type letter     12 4 reserved
//  16  1 width                17 1 decimals        18 14 reserved
#pragma once

#include <cstdint>

#include "platform/coding.h"

namespace quillbox {

inline constexpr int kHeaderSize = 32;
inline constexpr int kDescriptorSize = 32;
inline constexpr uint8_t kDescriptorTerminator = 0x0D;
inline constexpr uint8_t kEndOfFileMarker = 0x1A;

inline constexpr uint8_t kVersionPlain = 3;
inline constexpr uint8_t kVersionMemo512 = 0x83;     // 131
inline constexpr uint8_t kVersionMemoBlocks = 0x8B;  // 139

namespace hdr {
inline constexpr int version = 0;
inline constexpr int year = 1;
inline constexpr int month = 2;
inline constexpr int day = 3;
inline constexpr int record_count = 4;
inline constexpr int header_length = 8;
inline constexpr int record_length = 10;
inline constexpr int current_record = 12;
inline constexpr int production_mdx = 28;
}  // namespace hdr

namespace desc {
inline constexpr int name = 0;
inline constexpr int name_size = 11;
inline constexpr int type = 11;
inline constexpr int width = 16;
inline constexpr int decimals = 17;
}  // namespace desc

struct DbfHeader {
  uint8_t bytes[kHeaderSize] = {};

  uint8_t version() const { return bytes[hdr::version]; }
  uint32_t record_count() const { return get_u32(bytes + hdr::record_count); }
  void set_record_count(uint32_t n) { put_u32(bytes + hdr::record_count, n); }
  uint16_t header_length() const { return get_u16(bytes + hdr::header_length); }
  uint16_t record_length() const { return get_u16(bytes + hdr::record_length); }
  uint8_t production_mdx() const { return bytes[hdr::production_mdx]; }
  void set_production_mdx(uint8_t v) { bytes[hdr::production_mdx] = v; }
};

}  // namespace quillbox
