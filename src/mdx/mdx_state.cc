#include "mdx/mdx_state.h"

namespace quillbox {

MdxState::MdxState(MultiIndexFile& mdx) : mdx_(mdx), header_(mdx.mdx_header), damaged_(mdx.damaged) {
  tags_.reserve(mdx.tags.size());
  for (size_t i = 0; i < mdx.tags.size(); ++i) {
    const IndexTag& tag = *mdx.tags[i];
    tags_.push_back({tag.header, save_position(tag)});
    if (mdx.working_tag == &tag) working_tag_ = i;
  }
}

void MdxState::put_back(bool files_changed) {
  // A page that failed to read during the change left a blank page in the path.
  bool reload = files_changed || (mdx_.damaged && !damaged_);
  // The file's bytes were put back behind the kept pages.
  if (files_changed) {
    mdx_.kept_pages.clear();
    mdx_.header_in_file_known = false;
  }
  mdx_.mdx_header = header_;
  mdx_.damaged = damaged_;
  while (mdx_.tags.size() > tags_.size()) {
    if (mdx_.controlling_tag == mdx_.tags.back().get()) mdx_.controlling_tag = nullptr;
    mdx_.tags.pop_back();
  }
  mdx_.working_tag = working_tag_ < mdx_.tags.size() ? mdx_.tags[working_tag_].get() : nullptr;
  for (size_t i = 0; i < mdx_.tags.size(); ++i) {
    IndexTag& tag = *mdx_.tags[i];
    tag.header = tags_[i].header;
    if (reload && !mdx_.damaged) {
      tag.root.reset();
      tag.leaf = nullptr;
      if (load_leftmost_path(mdx_, tag) != 0) mdx_.damaged = true;
    }
    if (!restore_position(mdx_, tag, tags_[i].position)) mdx_.damaged = true;
  }
}

}  // namespace quillbox
