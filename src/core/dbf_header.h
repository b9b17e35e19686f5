// The 32-byte table file header, held in memory exactly as in the file.
//
//  offset size  meaning
//   0      1    version: 3 plain, 0x83 memo of 512-byte blocks, 0x8B memo with block headers;
//               the FoxPro family (read only): 0x30, 0x31, 0x32 Visual FoxPro,
//               0xF5, 0xFB FoxPro with memo; their memo file is the .fpt
//   1      3    date of last update: year - 1900, month, day
//   4      4    record_count, unsigned
//   8      2    header_length: header + descriptors + terminator = offset of record 1
//  10      2    record_length, deletion flag included
//  12      2    reserved; every header write stores the low 16 bits of the
//               current record number here (the value read is not used)
//  14     14    reserved, written back as read
//  28      1    production_mdx: nonzero when a production .mdx belongs to the table
//               (FoxPro tables keep other flags here: structural .cdx, memo, database)
//  29      1    code page (language driver) of the table's text; 0: none named.
//               The engine hands text on as stored; the byte is for its users.
//  30      2    reserved, written back as read
//
// Field descriptors (32 bytes each) follow at offset 32, then the terminator 0x0D:
//   0 11 name, NUL-padded     11 1 type letter     12 4 reserved
//  16  1 width                17 1 decimals        18  1 flags (FoxPro family, below)
//  19 13 reserved
// Visual FoxPro tables have 263 more header bytes behind the terminator (the
// path of the database the table belongs to); header_length counts them.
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
inline constexpr uint8_t kVersionVisualFoxPro = 0x30;
inline constexpr uint8_t kVersionVisualFoxProAutoIncrement = 0x31;
inline constexpr uint8_t kVersionVisualFoxProVarying = 0x32;
inline constexpr uint8_t kVersionFoxProMemo = 0xF5;
inline constexpr uint8_t kVersionFoxBaseMemo = 0xFB;

inline bool is_visual_foxpro(uint8_t version) {
  return version >= kVersionVisualFoxPro && version <= kVersionVisualFoxProVarying;
}
// Tables whose descriptor flags mean something, whose memo file is the .fpt
// and whose general and picture fields name memo blocks.
inline bool is_foxpro_family(uint8_t version) {
  return is_visual_foxpro(version) || version == kVersionFoxProMemo || version == kVersionFoxBaseMemo;
}

// Descriptor flags of the FoxPro family (byte 18).
inline constexpr uint8_t kFieldSystem = 0x01;    // hidden from users: _NullFlags
inline constexpr uint8_t kFieldNullable = 0x02;  // may hold null, marked in _NullFlags
inline constexpr uint8_t kFieldBinary = 0x04;    // no code page translation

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
inline constexpr int code_page = 29;
}  // namespace hdr

namespace desc {
inline constexpr int name = 0;
inline constexpr int name_size = 11;
inline constexpr int type = 11;
inline constexpr int width = 16;
inline constexpr int decimals = 17;
inline constexpr int flags = 18;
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
  uint8_t code_page() const { return bytes[hdr::code_page]; }
};

}  // namespace quillbox
