#include "mdx/tag_delete.h"

#include <algorithm>
#include <strings.h>

#include "platform/messages.h"

namespace quillbox {
namespace {

// The links of the descriptor of tag `number` (from 1) among `count` tags:
// the tag before it and the tag after it, 0 where there is none, as the
// creation of tags writes them.
void set_links(TagDescriptor& descriptor, int number, int count) {
  descriptor.bytes[tagd::previous_tag] = static_cast<uint8_t>(number - 1);
  descriptor.bytes[tagd::next_tag] = static_cast<uint8_t>(number < count ? number + 1 : 0);
}

int write_slot(MultiIndexFile& mdx, uint32_t offset, const uint8_t* bytes) {
  if (uint32_t rc = mdx_write_at(mdx, offset, bytes, kTagDescriptorSize); rc != 0) {
    print_message("Dos write mdx descriptor error %3.3d for mdx file  ", static_cast<int>(rc));
    return kMdxDescriptorError;
  }
  return 0;
}

uint32_t slot_offset(size_t slot) { return kTagTableOffset + uint32_t(slot) * kTagDescriptorSize; }

// Writes the tag table from slot `from` on as `tags` now stand: the moved
// descriptors, the predecessor's link (or the link slot's, in front of the
// table) and the cleared slot behind the last.
int write_tag_table(MultiIndexFile& mdx, size_t from) {
  const int count = static_cast<int>(mdx.tags.size());
  if (from > 0) {
    TagDescriptor& before = mdx.tags[from - 1]->descriptor;
    set_links(before, static_cast<int>(from), count);
    if (int rc = write_slot(mdx, slot_offset(from - 1), before.bytes); rc != 0) return rc;
  } else {
    uint8_t link_slot[kTagDescriptorSize] = {};
    if (mdx_read_at(mdx, kTagLinkSlotOffset, link_slot, sizeof link_slot) == 0) {
      link_slot[tagd::next_tag] = count > 0 ? 1 : 0;
      if (int rc = write_slot(mdx, kTagLinkSlotOffset, link_slot); rc != 0) return rc;
    }
  }
  for (size_t s = from; s < mdx.tags.size(); ++s) {
    TagDescriptor& moved = mdx.tags[s]->descriptor;
    set_links(moved, static_cast<int>(s + 1), count);
    if (int rc = write_slot(mdx, slot_offset(s), moved.bytes); rc != 0) return rc;
  }
  const uint8_t cleared[kTagDescriptorSize] = {};
  return write_slot(mdx, slot_offset(mdx.tags.size()), cleared);
}

}  // namespace

IndexTag* find_tag(MultiIndexFile& mdx, const char* name) {
  for (auto& tag : mdx.tags) {
    char stored[kTagNameSize + 1];
    tag->descriptor.name(stored);
    if (name && strcasecmp(stored, name) == 0) return tag.get();
  }
  return nullptr;
}

int tag_delete(MultiIndexFile& mdx, const char* name) {
  IndexTag* gone = find_tag(mdx, name);
  if (!gone) {
    print_message("Can not find tagname");
    return kNoSuchTag;
  }
  if (mdx.controlling_tag == gone) mdx.controlling_tag = nullptr;
  if (mdx.working_tag == gone) mdx.working_tag = nullptr;
  auto at = std::find_if(mdx.tags.begin(), mdx.tags.end(), [&](auto& tag) { return tag.get() == gone; });
  size_t slot = static_cast<size_t>(at - mdx.tags.begin());
  mdx.tags.erase(at);

  int rc = write_tag_table(mdx, slot);
  mdx.mdx_header.set_tag_count(static_cast<int16_t>(mdx.tags.size()));
  if (rc == 0) rc = write_mdx_header(mdx);
  // A tag table written in part no longer matches the header: nothing more
  // is changed until the file is rebuilt.
  if (rc != 0) mdx.damaged = true;
  return rc;
}

}  // namespace quillbox
