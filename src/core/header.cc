#include "core/header.h"

#include <cctype>
#include <cstring>

#include "core/change_lock.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

// Descriptors stand between the header and the terminator; a header length of
// 32n + 33 (or 32n + 34, with a spare byte) holds n of them.
size_t descriptor_room(uint16_t header_length) {
  return header_length < kHeaderSize + 1 ? 0 : (header_length - 1) / kDescriptorSize - 1;
}

// Checks that the fields fit the record and builds the blank record buffer.
int check_record_layout(vellumData& table) {
  uint32_t end_of_fields = 1;  // the deletion flag
  if (!table.field_table.empty()) {
    const FieldDesc& last = table.field_table.back();
    end_of_fields = last.data + last.width;
  }
  if (table.record_length() < end_of_fields) {
    set_error_text(table, "Table header is damaged: record length %u cannot hold its fields (%u bytes)",
              unsigned{table.record_length()}, unsigned{end_of_fields});
    return kHeaderReadFailed;
  }
  // Before the first read the buffer is a blank record, so a write appends an
  // empty record rather than leftover bytes.
  table.record_buffer.assign(table.record_length(), ' ');
  table.incoming_record.assign(table.record_length(), ' ');
  return 0;
}

// Visual FoxPro hands out the bits of the _NullFlags field in field order:
// one to each nullable field, and one to each varying field (V, Q), whose bit
// is set while its value is shorter than the field.
void assign_null_flag_bits(vellumData& table) {
  table.null_flags_field = -1;
  if (!is_foxpro_family(table.header.version())) return;
  for (size_t i = 0; i < table.field_table.size(); ++i) {
    if (table.field_table[i].type == '0') table.null_flags_field = static_cast<int16_t>(i);
  }
  if (table.null_flags_field < 0) return;
  int16_t next_bit = 0;
  for (FieldDesc& field : table.field_table) {
    if (field.type == '0') continue;
    if (field.flags & kFieldNullable) field.null_bit = next_bit++;
    if (field.type == 'V' || field.type == 'Q') field.length_bit = next_bit++;
  }
}

}  // namespace

void link_field(vellumData& table, const uint8_t* descriptor) {
  FieldDesc field;
  std::memcpy(field.name, descriptor + desc::name, desc::name_size);
  field.name[desc::name_size] = '\0';
  for (size_t n = std::strlen(field.name); n > 0 && field.name[n - 1] == ' '; --n) {
    field.name[n - 1] = '\0';
  }
  field.type = static_cast<char>(descriptor[desc::type]);
  field.width = descriptor[desc::width];
  field.decimals = descriptor[desc::decimals];
  bool foxpro = is_foxpro_family(table.header.version());
  if (foxpro) field.flags = descriptor[desc::flags];
  field.holds_memo = field.type == 'M' || (foxpro && (field.type == 'G' || field.type == 'P'));
  field.data = 1;  // just after the deletion flag
  if (!table.field_table.empty()) {
    const FieldDesc& previous = table.field_table.back();
    field.data = previous.data + previous.width;
  }
  if (field.holds_memo) {
    // Room for two 512-byte blocks, as a fresh memo buffer has.
    field.memo_alloc_blocks = 2;
    field.memo_text.reserve(1024);
  }
  table.field_names.add(field.name, static_cast<uint32_t>(table.field_table.size()));
  table.field_table.push_back(std::move(field));
}

int read_header(vellumData& table) {
  table.field_table.clear();
  table.field_names.clear();
  table.record_buffer.clear();
  table.incoming_record.clear();
  table.has_memo = 0;
  table.null_flags_field = -1;

  uint32_t got = 0;
  uint32_t rc = DosRead(table.table_handle, table.header.bytes, kHeaderSize, &got);
  if (rc != 0) {
    print_message("Unable to read header.  dos err = %d .", static_cast<int>(rc));
    set_error_text(table, "Unable to read header.  dos err = %d .", static_cast<int>(rc));
    return kHeaderReadFailed;
  }
  if (got < kHeaderSize) {
    set_error_text(table, "Table header is damaged: the file holds %u of its 32 header bytes", got);
    return kHeaderReadFailed;
  }

  uint8_t version = table.header.version();
  if (version != kVersionPlain && version != kVersionMemo512 && version != kVersionMemoBlocks &&
      !is_foxpro_family(version)) {
    print_message("Version %d not supported, processing will continue.", version);
  }
  table.memo_layout = version == kVersionMemoBlocks ? kMemoLayoutBlocks
                      : is_foxpro_family(version)   ? kMemoLayoutFoxPro
                                                    : kMemoLayout512;
  table.data_offset = table.header.header_length();

  uint16_t header_length = table.header.header_length();
  if (header_length < kHeaderSize + 1) {
    set_error_text(table, "Table header is damaged: header length %u is too short",
              unsigned{header_length});
    return kHeaderReadFailed;
  }

  // The descriptors and the terminator (plus the byte after it) in one read.
  size_t room = descriptor_room(header_length);
  std::vector<uint8_t> descriptors(room * kDescriptorSize + 2);
  rc = DosRead(table.table_handle, descriptors.data(),
               static_cast<uint32_t>(descriptors.size()), &got);
  if (rc != 0) {
    print_message("Unable to read file rc = %3.3d", static_cast<int>(rc));
    set_error_text(table, "Unable to read file rc = %3.3d", static_cast<int>(rc));
    return kDescriptorReadFailed;
  }

  for (size_t i = 0; i < room; ++i) {
    const uint8_t* descriptor = descriptors.data() + i * kDescriptorSize;
    if (i * kDescriptorSize < got && descriptor[0] == kDescriptorTerminator) {
      break;  // the header has room for more descriptors than it holds
    }
    if ((i + 1) * kDescriptorSize > got) {
      set_error_text(table, "Table header is damaged: field descriptor %zu is cut short", i + 1);
      return kDescriptorReadFailed;
    }
    link_field(table, descriptor);
    if (table.field_table.back().holds_memo) table.has_memo = 1;
  }
  if (got < table.field_count() * kDescriptorSize + 1) {
    set_error_text(table, "Table header is damaged: the descriptor terminator is missing");
    return kTerminatorReadFailed;
  }
  assign_null_flag_bits(table);
  return check_record_layout(table);
}

int reread_record_count(vellumData& table) {
  uint8_t stored[kHeaderSize];
  uint64_t position = 0;
  uint32_t got = 0;
  if (uint32_t rc = DosSetFilePtr(table.table_handle, 0, SeekOrigin::begin, &position); rc != 0) {
    print_message("Unable to reposition file rc = %3.3d", static_cast<int>(rc));
    return kSeekFailed;
  }
  if (DosRead(table.table_handle, stored, kHeaderSize, &got) != 0 || got != kHeaderSize) {
    print_message("Unable to read header again ");
    return kHeaderReadFailed;
  }
  table.header.set_record_count(get_u32(stored + hdr::record_count));
  // A count beyond the records the file holds is taken at what it holds, as
  // at the open.
  fit_record_count_to_file(table);
  return 0;
}

bool fit_record_count_to_file(vellumData& table) {
  table.header_record_count = table.record_count();
  uint64_t size = 0;
  if (DosSetFilePtr(table.table_handle, 0, SeekOrigin::end, &size) != 0) return false;
  uint64_t data_offset = static_cast<uint64_t>(table.data_offset);
  uint64_t whole = size > data_offset ? (size - data_offset) / table.record_length() : 0;
  if (whole >= table.record_count()) return false;
  table.header.set_record_count(static_cast<uint32_t>(whole));
  return true;
}

int write_header(vellumData& table) {
  uint64_t position = 0;
  uint32_t rc = DosSetFilePtr(table.table_handle, 0, SeekOrigin::begin, &position);
  if (rc != 0) {
    print_message("Unable to reposition file rc = %3.3d", static_cast<int>(rc));
    set_error_text(table, "Writing the header of %s failed (code %d)", table.table_path.c_str(),
                   static_cast<int>(kHeaderSeekFailed));
    return kHeaderSeekFailed;
  }
  LocalDate today = file_services().local_date();
  table.header.bytes[hdr::year] = static_cast<uint8_t>(today.year - 1900);
  table.header.bytes[hdr::month] = static_cast<uint8_t>(today.month);
  table.header.bytes[hdr::day] = static_cast<uint8_t>(today.day);
  // The reserved bytes 12-13 carry the low 16 bits of the current record.
  put_u16(table.header.bytes + hdr::current_record, static_cast<uint16_t>(table.current_record));

  // The bytes replaced are known when this take of the lock wrote them.
  const bool known = holds_since(table, table.header_written_in);
  rc = write_replacing(table.table_handle, 0, table.header.bytes, known ? table.header_written : nullptr,
                       kHeaderSize, Transfer::owned);
  table.header_written_in = 0;
  if (rc == 0 && holds_change_lock(table)) {
    std::memcpy(table.header_written, table.header.bytes, kHeaderSize);
    table.header_written_in = table.exclusive_hold;
  }
  if (rc != 0) {
    print_message("Unable to write record.  dos err = %d .", static_cast<int>(rc));
    set_error_text(table, "Writing the header of %s failed (code %d)", table.table_path.c_str(),
                   static_cast<int>(kHeaderWriteFailed));
    return kHeaderWriteFailed;
  }
  return 0;
}

FieldDesc* find_field(vellumData& table, const char* name) {
  int64_t index = table.field_names.find_near(name, table.last_field_found);
  if (index < 0) return nullptr;
  table.last_field_found = static_cast<uint32_t>(index);
  return &table.field_table[static_cast<size_t>(index)];
}

const FieldDesc* field_at(const vellumData& table, int field_number) {
  if (field_number < 1 || static_cast<size_t>(field_number) > table.field_count()) return nullptr;
  return &table.field_table[static_cast<size_t>(field_number) - 1];
}

FieldDesc* field_at(vellumData& table, int field_number) {
  return const_cast<FieldDesc*>(field_at(static_cast<const vellumData&>(table), field_number));
}

}  // namespace quillbox
