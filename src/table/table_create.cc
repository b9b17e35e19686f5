#include "table/table_create.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "platform/companion_names.h"
#include "platform/file_services.h"
#include "platform/messages.h"
#include "core/header.h"

namespace quillbox {
namespace {

inline constexpr size_t kMaxNameLength = 10;  // an 11-byte name keeps its NUL

// A short write is a full disk as far as the caller can tell.
uint32_t write_bytes(FileHandle handle, const uint8_t* bytes, uint32_t count) {
  uint32_t written = 0;
  uint32_t rc = DosWrite(handle, bytes, count, &written);
  if (rc == 0 && written != count) rc = kDiskFull;
  return rc;
}

// One field descriptor in the file layout (see dbf_header.h); the reserved
// bytes stay zero, whatever the field holds in memory.
void encode_descriptor(const FieldDesc& field, uint8_t* descriptor) {
  std::memset(descriptor, 0, kDescriptorSize);
  std::memcpy(descriptor + desc::name, field.name, strnlen(field.name, desc::name_size));
  descriptor[desc::type] = static_cast<uint8_t>(field.type);
  descriptor[desc::width] = field.width;
  descriptor[desc::decimals] = field.decimals;
}

std::string name_problem(const std::string& name) {
  if (name.empty()) return "a field name is empty";
  if (name.size() > kMaxNameLength) return "field name " + name + " is longer than 10 characters";
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) {
    return "field name " + name + " does not start with a letter";
  }
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return "field name " + name + " may hold only letters, digits and _";
    }
  }
  return {};
}

std::string width_problem(const NewField& field) {
  const std::string what = "field " + field.name + ": ";
  const std::string width = std::to_string(field.width);
  switch (field.type) {
    case 'C':
      if (field.width < 1 || field.width > 254) return what + "width " + width + " is not 1-254";
      break;
    case 'N':
    case 'F':
      if (field.width < 1 || field.width > 20) return what + "width " + width + " is not 1-20";
      if (field.decimals < 0 || field.decimals > 15) {
        return what + std::to_string(field.decimals) + " decimals are not 0-15";
      }
      if (field.decimals > 0 && field.width < field.decimals + 2) {
        return what + "width " + width + " leaves no room for " + std::to_string(field.decimals) +
               " decimals (at least " + std::to_string(field.decimals + 2) + ")";
      }
      return {};
    case 'D':
      if (field.width != 8) return what + "a date field is 8 wide, not " + width;
      break;
    case 'L':
      if (field.width != 1) return what + "a logical field is 1 wide, not " + width;
      break;
    case 'M':
      if (field.width != 10) return what + "a memo field is 10 wide, not " + width;
      break;
    default:
      return what + "type " + std::string(1, field.type) + " is not one of C, N, F, D, L, M";
  }
  if (field.decimals != 0) return what + "only N and F fields have decimals";
  return {};
}

}  // namespace

std::string check_new_fields(const std::vector<NewField>& fields) {
  if (fields.empty()) return "a table needs at least one field";
  if (fields.size() > kMaxNewFields) return "a table has at most 255 fields";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (std::string problem = name_problem(fields[i].name); !problem.empty()) return problem;
    for (size_t j = 0; j < i; ++j) {
      if (strcasecmp(fields[i].name.c_str(), fields[j].name.c_str()) == 0) {
        return "field name " + fields[i].name + " is used twice";
      }
    }
    if (std::string problem = width_problem(fields[i]); !problem.empty()) return problem;
  }
  return {};
}

void prepare_new_table(vellumData& table, const std::vector<NewField>& fields) {
  table.field_table.clear();
  table.header = DbfHeader{};
  table.header.bytes[hdr::version] = kVersionPlain;
  LocalDate today = file_services().local_date();
  table.header.bytes[hdr::year] = static_cast<uint8_t>(today.year - 1900);
  table.header.bytes[hdr::month] = static_cast<uint8_t>(today.month);
  table.header.bytes[hdr::day] = static_cast<uint8_t>(today.day);

  uint32_t record_length = 1;  // the deletion flag
  for (const NewField& field : fields) {
    FieldDesc desc;
    for (size_t i = 0; i < field.name.size() && i < kMaxNameLength; ++i) {
      desc.name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(field.name[i])));
    }
    desc.type = field.type;
    desc.width = static_cast<uint8_t>(field.width);
    desc.decimals = static_cast<uint8_t>(field.decimals);
    uint8_t descriptor[kDescriptorSize];
    encode_descriptor(desc, descriptor);
    link_field(table, descriptor);
    record_length += desc.width;
  }
  put_u16(table.header.bytes + hdr::header_length,
          static_cast<uint16_t>(kHeaderSize + kDescriptorSize * fields.size() + 1));
  put_u16(table.header.bytes + hdr::record_length, static_cast<uint16_t>(record_length));
  table.data_offset = table.header.header_length();
  table.record_buffer.assign(record_length, ' ');
}

int write_field_names(vellumData& table) {
  if (uint32_t rc = write_bytes(table.table_handle, table.header.bytes, kHeaderSize); rc != 0) {
    print_message("Unable to write field names. dos err = %d .", static_cast<int>(rc));
    return kFieldNamesWriteFailed;
  }
  for (const FieldDesc& field : table.field_table) {
    if (field.type == 'P') continue;
    uint8_t descriptor[kDescriptorSize];
    encode_descriptor(field, descriptor);
    if (uint32_t rc = write_bytes(table.table_handle, descriptor, kDescriptorSize); rc != 0) {
      print_message("Unable to write file rc = %3.3d", static_cast<int>(rc));
      return kDescriptorWriteFailed;
    }
  }
  return static_cast<int>(write_bytes(table.table_handle, &kDescriptorTerminator, 1));
}

int create_table(const char* file_name, const std::vector<NewField>& fields, std::string& problem,
                 const NewMemoFile& memo, uint8_t code_page) {
  problem = check_new_fields(fields);
  if (!problem.empty()) return kNewFieldsRefused;
  bool has_memo = std::any_of(fields.begin(), fields.end(), [](const NewField& f) { return f.type == 'M'; });
  if (has_memo && memo.layout == kMemoLayoutBlocks &&
      (memo.block_size == 0 || memo.block_size % 512 != 0)) {
    problem = "memo block size " + std::to_string(memo.block_size) + " is not a multiple of 512";
    return kNewFieldsRefused;
  }

  vellumData table;
  prepare_new_table(table, fields);
  table.header.bytes[hdr::code_page] = code_page;
  // The version byte names the memo file's layout.
  if (has_memo) {
    table.header.bytes[hdr::version] = memo.layout == kMemoLayout512 ? kVersionMemo512 : kVersionMemoBlocks;
  }
  uint32_t action = 0;
  uint32_t rc = DosOpen(file_name, kCreateIfNew | kExistsFail,
                        kAccessReadWrite | kDenyNone | kNoCache | kWriteThrough, &table.table_handle,
                        &action);
  if (rc != 0) {
    problem = rc == kFileExists ? std::string(file_name) + " exists already"
                                    : "can't create " + std::string(file_name) + " (system code " +
                                          std::to_string(rc) + ")";
    return static_cast<int>(rc);
  }
  int result = write_field_names(table);
  // An empty table ends with the end-of-file mark right after its header.
  if (result == 0) result = static_cast<int>(write_bytes(table.table_handle, &kEndOfFileMarker, 1));
  DosClose(table.table_handle);
  if (result != 0) {
    problem = "can't write the header of " + std::string(file_name);
  } else if (has_memo) {
    // The table first: its create fails on an existing table, which keeps
    // that table's memo file from being replaced.
    std::string memo_name = new_companion_name(file_name, memo_file_name);
    result = create_memo_file(memo_name.c_str(), memo.layout, memo.block_size);
    if (result != 0) problem = "can't create the memo file " + memo_name + " (it may exist already)";
  }
  // A table left without its header or its memo file goes again.
  if (result != 0 && DosDelete(file_name) != 0) problem += "; the unfinished " + std::string(file_name) + " could not be deleted";
  return result;
}

}  // namespace quillbox
