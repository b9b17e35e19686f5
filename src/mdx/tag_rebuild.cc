#include "mdx/tag_rebuild.h"

#include <string>
#include <vector>

#include "mdx/tag_create.h"
#include "mdx/tag_delete.h"
#include "mdx/tag_key.h"
#include "platform/messages.h"
#include "platform/progress.h"

namespace quillbox {
namespace {

// Reads every record once; the first read's code that is a failure, else 0.
int read_every_record(const vellumData& table, RecordSource& records) {
  const uint32_t count = table.record_count();
  int rc = 0;
  for (uint32_t i = 1; i <= count && rc <= 0; ++i) {
    if (i % 4096 == 1) report_progress("reading records", i - 1, count);
    rc = records.read(static_cast<int32_t>(i));
    if (rc > 0) {
      print_message("Record %u can't be read (code %d): the tags are left as they were\n", i, rc);
    }
  }
  report_progress("reading records", count, count);
  records.restore();
  return rc > 0 ? rc : 0;
}

TagDefinition definition_of(const IndexTag& tag) {
  char name[kTagNameSize + 1];
  tag.descriptor.name(name);
  return {name, tag_expression(tag), tag.header.unique()};
}

}  // namespace

int tag_rebuild_all(vellumData& table, MultiIndexFile& mdx, RecordSource& records) {
  if (mdx.tags.empty()) return 0;
  // Made anew here, such a tag would take keys of another form than its
  // writer's, and its pages would be overwritten by the others'.
  for (const auto& tag : mdx.tags) {
    if (tag->keys_built_here()) continue;
    print_message("Tag %s keeps keys this library can't build; the tags are left as they were\n",
                  definition_of(*tag).name.c_str());
    return kIndexNotKept;
  }
  if (int rc = read_every_record(table, records); rc != 0) return rc;

  std::vector<TagDefinition> definitions;
  for (const auto& tag : mdx.tags) definitions.push_back(definition_of(*tag));
  std::string controlling = mdx.controlling_tag ? definition_of(*mdx.controlling_tag).name : "";

  mdx.tags.clear();
  mdx.controlling_tag = mdx.working_tag = nullptr;
  mdx.damaged = false;
  mdx.mdx_header.set_tag_count(0);
  mdx.mdx_header.set_next_free_block(kFirstPageBlock);

  int result = 0;
  for (const TagDefinition& definition : definitions) {
    const size_t before = mdx.tags.size();
    int rc = add_tag(table, mdx, definition, records);
    if (rc == 0) continue;
    // A tag with part of its entries would be kept current from then on and
    // never be whole: it goes. When it can't go, the file is left damaged:
    // nothing changes it until a rebuild succeeds.
    bool removed = mdx.tags.size() == before ||
                   (!mdx.damaged && tag_delete(mdx, definition.name.c_str()) == 0);
    if (!removed) mdx.damaged = true;
    print_message(removed ? "Tag %s could not be rebuilt (code %d) and was removed\n"
                          : "Tag %s could not be rebuilt (code %d) nor removed; the file is left damaged\n",
                  definition.name.c_str(), rc);
    if (result == 0) result = rc;
  }
  if (!controlling.empty()) mdx.controlling_tag = find_tag(mdx, controlling.c_str());
  // The header as it ends, also when no tag could be made again.
  if (int rc = mdx.damaged ? 0 : write_mdx_header(mdx); rc != 0 && result == 0) result = rc;
  return result;
}

}  // namespace quillbox
