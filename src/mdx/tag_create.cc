#include "mdx/tag_create.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "mdx/mdx_file.h"
#include "mdx/tag_build.h"
#include "mdx/tag_key.h"
#include "platform/file_services.h"
#include "platform/messages.h"

namespace quillbox {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool valid_tag_name(const std::string& name) {
  if (name.empty() || name.size() > kTagNameSize - 1) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

struct KeyDefinition {
  std::vector<KeyField> fields;
  char key_type = 0;
  uint32_t key_length = 0;
};

// Resolves the expression's fields and works out the key's type and length.
int define_key(const vellumData& table, const char* expression, KeyDefinition& key) {
  std::vector<std::string> pieces = expression_pieces(expression);
  if (pieces.empty()) {
    print_message("Unknown field specified in key file define\n");
    return kTagNameInUse;
  }
  uint32_t width_sum = 0;
  for (const std::string& piece : pieces) {
    const FieldDesc* field = nullptr;
    for (const FieldDesc& f : table.field_table) {
      if (strcasecmp(f.name, piece.c_str()) == 0) field = &f;
      if (field) break;
    }
    if (!field) {
      print_message("Unknown field specified in key file define\n");
      return kTagNameInUse;
    }
    switch (field->type) {
      case 'M': print_message("Can't make memo field part of a key\n"); return kFieldNotKeyable;
      case 'L': print_message("Can't make logical field part of a key\n"); return kFieldNotKeyable;
      case 'F': print_message("Can't make float field part of a key\n"); return kFieldNotKeyable;
      default: break;
    }
    // The first field's type, turned into a character key by any field of another type.
    if (key.key_type == 0) key.key_type = field->type;
    else if (field->type != key.key_type) key.key_type = 'C';
    key.fields.push_back({field->data, field->width});
    width_sum += field->width;
  }
  if (key.key_type == 'N') {
    key.key_length = 8;
  } else {
    key.key_type = 'C';
    key.key_length = width_sum;
  }
  if (key.key_length == 0) {
    print_message("Key length too short");
    return kKeyTooShort;
  }
  if ((key.key_length + 3) / 4 * 4 > kMaxKeyLength) {
    print_message("Key length too long");
    return kKeyTooLong;
  }
  return 0;
}

void fill_tag_header(const MultiIndexFile& mdx, IndexTag& tag, const KeyDefinition& key,
                     const std::string& expression, bool unique) {
  uint8_t* h = tag.header.bytes;
  uint16_t item_length = static_cast<uint16_t>((key.key_length + 3) / 4 * 4 + 4);
  std::memcpy(h + tagh::expression, expression.data(), expression.size());
  h[tagh::key_type] = static_cast<uint8_t>(key.key_type);
  put_u16(h + tagh::key_length, static_cast<uint16_t>(key.key_length));
  h[tagh::marker] = 0x1B;
  h[tagh::key_format] = kKeyFormat;
  put_u16(h + tagh::constant_2, 2);
  h[tagh::unique] = unique ? 1 : 0;
  put_u16(h + tagh::item_length, item_length);
  put_u16(h + tagh::max_keys, static_cast<uint16_t>((mdx.page_size() - 8) / item_length));
}

void fill_descriptor(IndexTag& tag, const std::string& name, uint32_t header_block, int number) {
  uint8_t* d = tag.descriptor.bytes;
  put_u32(d + tagd::header_block, header_block);
  std::memcpy(d + tagd::tag_name, name.data(), name.size());
  d[tagd::key_format] = kKeyFormat;
  d[tagd::constant_2] = 2;
  d[tagd::key_type] = tag.header.bytes[tagh::key_type];
  d[tagd::previous_tag] = static_cast<uint8_t>(number - 1);
}

// The slot in front of the new descriptor (the slot at 512 for the first tag)
// links on to tag `number`. 0, or 152 after a message.
int link_previous_slot(MultiIndexFile& mdx, int number) {
  uint32_t offset = number == 1 ? kTagLinkSlotOffset
                                : kTagTableOffset + uint32_t(number - 2) * kTagDescriptorSize;
  uint8_t slot[kTagDescriptorSize] = {};
  uint32_t rc = mdx_read_at(mdx, offset, slot, sizeof slot);
  slot[tagd::next_tag] = static_cast<uint8_t>(number);
  if (rc == 0) rc = mdx_write_at(mdx, offset, slot, sizeof slot);
  if (rc != 0) {
    print_message("Dos write mdx descriptor error %3.3d for mdx file  ", static_cast<int>(rc));
    return kMdxDescriptorError;
  }
  return 0;
}

// A tag over an empty table gets one empty leaf as its root.
int give_empty_root(MultiIndexFile& mdx, IndexTag& tag) {
  tag.root = new_path_node(mdx);
  tag.leaf = tag.root.get();
  tag.root->block = mdx.take_block();
  tag.header.set_root_block(tag.root->block);
  if (int rc = write_mdx_header(mdx); rc != 0) return rc;
  return write_node(mdx, *tag.root);
}

// Every check of a new tag, against `mdx` when there is one: the name (in
// upper case on return), the key's fields and length, room for the tag.
int check_tag(const vellumData& table, const MultiIndexFile* mdx, std::string& name,
              const std::string& expression, KeyDefinition& key) {
  if (!valid_tag_name(name)) {
    print_message("Invalid tag name\n");
    return kInvalidTagName;
  }
  name = upper(name);
  for (size_t i = 0; mdx && i < mdx->tags.size(); ++i) {
    char existing[kTagNameSize + 1];
    mdx->tags[i]->descriptor.name(existing);
    if (strcasecmp(existing, name.c_str()) == 0) {
      print_message("Tag name already in use.\n");
      return kTagNameInUse;
    }
  }
  if (int code = define_key(table, expression.c_str(), key); code != 0) return code;
  if (expression.size() >= kExpressionSize) {
    print_message("Key expression too long\n");
    return kKeyTooLong;
  }
  if (mdx && mdx->mdx_header.tag_count() >= kMaxTags) {
    print_message("Too many tags in mdx file\n");
    return kMdxSizeError;
  }
  return 0;
}

const MultiIndexFile* first_mdx(const vellumData& table) {
  return table.index_list.empty() ? nullptr : as_mdx(*table.index_list.front());
}

}  // namespace

int check_new_tag(const vellumData& table, const char* name_text, const char* expression_text) {
  std::string name = name_text ? name_text : "";
  KeyDefinition key;
  return check_tag(table, first_mdx(table), name, expression_text ? expression_text : "", key);
}

int tag_create(vellumData& table, const char* name_text, const char* expression_text,
               RecordSource& records) {
  MultiIndexFile* mdx = table.index_list.empty() ? nullptr : as_mdx(*table.index_list.front());
  if (!mdx) {
    print_message("No usable mdx file open\n");
    return kMdxFileError;
  }
  TagDefinition definition{name_text ? name_text : "", expression_text ? expression_text : "",
                           create_unique != 0};
  return add_tag(table, *mdx, definition, records);
}

int add_tag(vellumData& table, MultiIndexFile& mdx, const TagDefinition& definition,
            RecordSource& records) {
  if (mdx.damaged) {
    print_message("No usable mdx file open\n");
    return kMdxFileError;
  }
  std::string name = definition.name;
  const std::string& expression = definition.expression;
  KeyDefinition key;
  if (int code = check_tag(table, &mdx, name, expression, key); code != 0) return code;

  // The checks passed: from here on the file changes.
  const int number = mdx.mdx_header.tag_count() + 1;
  mdx.mdx_header.set_tag_count(static_cast<int16_t>(number));
  if (int code = link_previous_slot(mdx, number); code != 0) return code;
  mdx.tags.push_back(std::make_unique<IndexTag>());
  IndexTag& tag = *mdx.tags.back();
  mdx.working_tag = &tag;
  tag.key_fields = key.fields;
  fill_tag_header(mdx, tag, key, upper(expression), definition.unique);
  fill_descriptor(tag, name, mdx.take_block(), number);

  uint32_t rc = mdx_write_at(mdx, kTagTableOffset + uint32_t(number - 1) * kTagDescriptorSize,
                             tag.descriptor.bytes, kTagDescriptorSize);
  if (rc != 0) {
    print_message("Dos write mdx descriptor error %3.3d for mdx file  ", static_cast<int>(rc));
    return kMdxDescriptorError;
  }
  if (int code = write_mdx_header(mdx); code != 0) return code;
  put_u32(tag.header.bytes + tagh::constant_65536, 65536);
  put_u32(tag.header.bytes + tagh::first_leaf_block, mdx.mdx_header.next_free_block());

  int build_rc = table.record_count() != 0 ? tag_build(table, mdx, records) : give_empty_root(mdx, tag);
  put_u32(tag.header.bytes + tagh::created_root_block, tag.header.root_block());

  rc = mdx_write_at(mdx, uint64_t{tag.descriptor.header_block()} * kMdxBlockBytes, tag.header.bytes,
                    kTagHeaderSize);
  if (rc != 0) {
    print_message("Dos write indexheader error %3.3d for mdx file ", static_cast<int>(rc));
    return kMdxTagHeaderError;
  }
  mdx.kept_pages.drop(mdx.mdx_header.next_free_block(), UINT32_MAX);
  rc = resize_file(mdx.file_handle, uint64_t{mdx.mdx_header.next_free_block()} * kMdxBlockBytes);
  if (rc != 0) {
    print_message("Dos fail to set file size %3.3d for mdx file ", static_cast<int>(rc));
    return kMdxSizeError;
  }
  return build_rc;
}

}  // namespace quillbox
