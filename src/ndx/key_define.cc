/*
 * Turns a key expression into a new key file on the table's index list. check_expression collects
 * the fields and settles key type and length without touching the table. Then the list entry is
 * made, fill_anchor lays out block 0 in memory, the file is created and the anchor written, and
 * build_key_file fills the pages if the table has records.
 */
#include "ndx/key_define.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/index_settings.h"
#include "ndx/key_build.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {
namespace {

struct KeyDefinition {
  std::vector<KeyField> fields;
  char type = ' ';
  uint32_t length = 0;
};

bool blank(const std::string& piece) {
  return std::all_of(piece.begin(), piece.end(), [](char c) { return c == ' '; });
}

// Each piece, blanks and all, names a field; the first offending piece decides.
int check_expression(vellumData& table, const std::string& expression, KeyDefinition& key) {
  std::vector<std::string> pieces = expression_pieces(expression);
  // A list without pieces also counts as blank. A blank piece beside a named one passes this test
  // and goes to the field lookup.
  if (std::all_of(pieces.begin(), pieces.end(), blank)) {
    print_message("Key length too short");
    return kKeyTooShort;
  }
  for (const std::string& piece : pieces) {
    const FieldDesc* field = find_field(table, piece.c_str());
    if (!field) {
      print_message("Unknown field specified in key file define\n");
      return kUnknownKeyField;
    }
    switch (field->type) {
      case 'M': print_message("Can't make memo field part of a key\n"); return kFieldNotKeyable;
      case 'L': print_message("Can't make logical field part of a key\n"); return kFieldNotKeyable;
      case 'F': print_message("Can't make float field part of a key\n"); return kFieldNotKeyable;
      default: break;
    }
    // The first field's type, turned into a character key by a field of another type.
    if (key.type == ' ') key.type = field->type;
    else if (key.type != field->type) key.type = 'C';
    key.length += field->width;
    key.fields.push_back({field->data, field->width});
  }
  // A key of numeric fields alone takes 8 bytes whatever their widths; a numeric field of width 10
  // with a character field of width 5 makes a character key of 15.
  if (key.type == 'N') key.length = 8;
  if ((key.length + 3) / 4 * 4 > kMaxKeyLength) {
    print_message("Key length too long");
    return kKeyTooLong;
  }
  if (expression.size() >= kKeyExpressionSize) {
    print_message("Key expression too long");
    return kKeyTooLong;
  }
  return 0;
}

void fill_anchor(KeyAnchor& anchor, const KeyDefinition& key, const std::string& expression) {
  uint8_t* a = anchor.bytes;
  // An entry is the key rounded up to a multiple of four, plus 8 bytes: 15 gives 16 + 8 = 24, and
  // 509 / 24 = 21 keys per page.
  const uint16_t entry_size = static_cast<uint16_t>((key.length + 3) / 4 * 4 + 8);
  // Root 0 stands for a tree without pages. Block 0 holds this anchor, so pages start at block 1.
  anchor.set_root_page(0);
  anchor.set_next_free_page(1);
  put_u16(a + ndxa::key_length, static_cast<uint16_t>(key.length));
  put_u16(a + ndxa::keys_per_page, static_cast<uint16_t>(509 / entry_size));
  put_u16(a + ndxa::key_type, key.type == 'N' ? 1 : 0);
  put_u16(a + ndxa::entry_size, entry_size);
  a[ndxa::unique] = create_unique;
  std::copy(expression.begin(), expression.end(), a + ndxa::key_expression);
}

}  // namespace

int define_key_file(vellumData& table, const char* path, const char* expression_text,
                    RecordSource& records, KeyFile** defined) {
  const std::string expression = expression_text ? expression_text : "";
  KeyDefinition key;
  if (int rc = check_expression(table, expression, key); rc != 0) return rc;

  table.index_list.push_back(std::make_unique<KeyFile>());
  auto* key_file = static_cast<KeyFile*>(table.index_list.back().get());
  fill_anchor(key_file->anchor, key, expression);
  key_file->key_fields = key.fields;
  uint32_t rc = DosOpen(path, kCreateIfNew | (exists_action & 0xF),
                        kAccessReadWrite | kDenyWrite | kNoCache | kWriteThrough,
                        &key_file->file_handle, &key_file->open_action);
  if (rc != 0) {
    // A zero handle keeps the destructor from closing a file that was never opened.
    key_file->file_handle = 0;
    print_message("Dos open error %3.3d for file %s ", static_cast<int>(rc), path);
    remove_index(table, key_file);
    return kKeyFileCreateFailed;
  }
  key_file->file_name = path;
  // Handed out before the writes, so the caller gets the key file even when the anchor write or
  // the build fails.
  if (defined) *defined = key_file;
  if (int written = write_anchor(*key_file); written != 0) return written;
  if (table.record_count() == 0) return 0;
  return build_key_file(table, *key_file, records);
}

}  // namespace quillbox
