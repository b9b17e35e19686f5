#include "mdx/mdx_check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "mdx/tag_key.h"
#include "platform/file_services.h"

namespace quillbox {

struct MdxCheck::CheckedTag {
  CheckedTag(std::vector<CheckFinding>& out, const std::string& path) : findings(out, path) {}
  IndexTag tag;
  std::string name;
  Findings findings;
  bool comparable = false;  // header and key fields usable: its entries can be compared
  std::vector<Entry> entries;
  std::vector<uint8_t> expected;  // key_length bytes per record, record 1 first
};

namespace {

bool valid_name(const std::string& name) {
  if (name.empty() || name.size() > 10 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// -1, 0, 1 as key a orders before, with or after key b.
int order(const IndexTag& tag, const std::string& a, const std::string& b) {
  if (tag.numeric()) {
    double x = get_f64(reinterpret_cast<const uint8_t*>(a.data()));
    double y = get_f64(reinterpret_cast<const uint8_t*>(b.data()));
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  int d = std::memcmp(a.data(), b.data(), tag.key_length());
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// A key as words: a character key's bytes, a numeric key's value in full.
std::string shown(const IndexTag& tag, const std::string& key) {
  if (tag.numeric()) return words("%.17g", get_f64(reinterpret_cast<const uint8_t*>(key.data())));
  return quoted(key);
}

}  // namespace

MdxCheck::MdxCheck(const vellumData& table, const std::string& path, uint32_t records,
                   std::vector<CheckFinding>& out)
    : table_(table), path_(path), records_(records), file_findings_(out, path), out_(out) {
  uint32_t action = 0;
  uint32_t rc = DosOpen(path.c_str(), kExistsOpen, kAccessReadOnly | kDenyNone, &mdx_.file_handle, &action);
  if (rc != 0) {
    mdx_.file_handle = 0;
    file_findings_.add("file", words("can't be opened (system code %u)", rc));
    return;
  }
  mdx_.file_name = path;
  if (!read_file_header()) return;
  for (int slot = 0; slot < mdx_.mdx_header.tag_count(); ++slot) read_tag(slot);
  report_shared_blocks();
}

MdxCheck::~MdxCheck() = default;

bool MdxCheck::read_file_header() {
  uint64_t end = 0;
  DosSetFilePtr(mdx_.file_handle, 0, SeekOrigin::end, &end);
  file_blocks_ = (end + kMdxBlockBytes - 1) / kMdxBlockBytes;
  if (end < kMdxHeaderSize || mdx_read_at(mdx_, 0, mdx_.mdx_header.bytes, kMdxHeaderSize) != 0) {
    file_findings_.add("header", words("the file of %llu bytes holds no whole 64-byte header",
                                       static_cast<unsigned long long>(end)));
    return false;
  }
  const MdxHeader& h = mdx_.mdx_header;
  if (h.block_size() < 1 || h.block_size() > 64 || h.page_size() != h.block_size() * 512) {
    file_findings_.add("header", words("block size %d and page size %d don't make pages (a page is the "
                                       "block size times 512 bytes)", h.block_size(), h.page_size()));
    return false;
  }
  if (h.tag_count() < 0 || h.tag_count() > kMaxTags) {
    file_findings_.add("header", words("it counts %d tags; the tag table holds 0 to %d", h.tag_count(), kMaxTags));
    return false;
  }
  if (h.next_free_block() < kFirstPageBlock || h.next_free_block() > file_blocks_ + mdx_.block_size()) {
    file_findings_.add("header", words("the next free block %u lies outside the file (blocks 4 to %llu)",
                                       h.next_free_block(), static_cast<unsigned long long>(file_blocks_)));
    return false;
  }
  return true;
}

void MdxCheck::read_tag(int slot) {
  tags_.push_back(std::make_unique<CheckedTag>(out_, path_));
  CheckedTag& t = *tags_.back();
  IndexTag& tag = t.tag;
  if (uint32_t rc = mdx_read_at(mdx_, kTagTableOffset + uint32_t(slot) * kTagDescriptorSize,
                                tag.descriptor.bytes, kTagDescriptorSize);
      rc != 0) {
    t.findings.add(words("tag %d", slot + 1), words("its descriptor can't be read (system code %u)", rc));
    return;
  }
  char name[kTagNameSize + 1];
  tag.descriptor.name(name);
  t.name = name;
  const std::string place = words("tag %d (%s)", slot + 1, name);
  if (!valid_name(t.name)) t.findings.add(place, "its name is not 1 to 10 letters, digits or _ starting with a letter");
  for (size_t other = 0; other + 1 < tags_.size(); ++other) {
    if (strcasecmp(tags_[other]->name.c_str(), name) == 0) t.findings.add(place, "another tag has the same name");
  }
  uint32_t header_block = tag.descriptor.header_block();
  if (!mdx_.page_block_ok(header_block) || header_block + uint64_t{mdx_.block_size()} > file_blocks_) {
    t.findings.add(place, words("its tag header block %u lies outside the file's pages", header_block));
    return;
  }
  owners_[header_block].push_back(t.name + "'s header");
  if (uint32_t rc = mdx_read_at(mdx_, uint64_t{header_block} * kMdxBlockBytes, tag.header.bytes, kTagHeaderSize);
      rc != 0) {
    t.findings.add(place, words("its tag header at block %u can't be read (system code %u)", header_block, rc));
    return;
  }
  if (!tag_header_usable(mdx_, tag)) {
    t.findings.add(place, words("its tag header at block %u gives key length %u, item length %u and %u keys a "
                                "page, which make no usable pages",
                                header_block, tag.key_length(), tag.item_length(), tag.header.max_keys()));
    return;
  }
  if (int code = resolve_key_fields(tag, table_); code != 0) {
    t.findings.add(place, "its key expression " + quoted(tag_expression(tag)) +
                              (code == kMdxDescriptorError ? " names a field the table lacks"
                                                           : " names fields whose widths don't make its key length"));
    return;
  }
  // Keys of a form this library can't build (dBASE IV's decimal numbers and
  // day numbers) are not compared: its pages are walked all the same.
  t.comparable = tag.keys_built_here();
  if (t.comparable) t.expected.assign(size_t{tag.key_length()} * records_, 0);
  if (tag.header.root_block() == 0) {
    t.findings.add(place, "it has no pages (its root block is 0)");
    return;
  }
  walk(t, tag.header.root_block(), header_block, 0, nullptr, nullptr);
  for (size_t i = 1; t.comparable && i < t.entries.size(); ++i) {
    const Entry& e = t.entries[i];
    if (order(tag, t.entries[i - 1].key, e.key) > 0) {
      t.findings.add(words("tag %s, block %u entry %u", name, e.block, e.index),
                     "key " + shown(tag, e.key) + " comes after the greater key " + shown(tag, t.entries[i - 1].key));
    }
  }
}

void MdxCheck::walk(CheckedTag& t, uint32_t block, uint32_t from, int depth, const std::string* lower,
                    const std::string* upper) {
  const std::string place = words("tag %s, block %u", t.name.c_str(), block);
  if (depth >= kMaxTreeDepth) {
    t.findings.add(place, "the tree is deeper than 32 levels");
    return;
  }
  if (!mdx_.page_block_ok(block) || block + uint64_t{mdx_.block_size()} > file_blocks_) {
    t.findings.add(place, words("block %u points at it, outside the file's pages (blocks 4 to %u)", from,
                                mdx_.mdx_header.next_free_block() - 1));
    return;
  }
  std::vector<std::string>& owners = owners_[block];
  bool again = std::find(owners.begin(), owners.end(), t.name) != owners.end();
  owners.push_back(t.name);
  if (again) {
    t.findings.add(place, words("block %u points at it a second time: the tree loops or shares a page", from));
    return;
  }
  std::vector<uint8_t> bytes(mdx_.page_size() + kPageSlack, 0);
  if (uint32_t rc = mdx_read_at(mdx_, uint64_t{block} * kMdxBlockBytes, bytes.data(), mdx_.page_size()); rc != 0) {
    t.findings.add(place, words("it can't be read (system code %u)", rc));
    return;
  }
  const IndexTag& tag = t.tag;
  NodePage page(bytes.data(), tag.item_length());
  uint32_t n = page.count();
  if (n > page_capacity(mdx_, tag)) {
    t.findings.add(place, words("it counts %u entries; a page of this tag holds %u", n, page_capacity(mdx_, tag)));
    return;
  }
  std::vector<std::string> keys;
  for (uint32_t i = 1; i <= n; ++i) keys.emplace_back(reinterpret_cast<const char*>(page.key(i)), tag.key_length());
  if (page.interior()) {
    const std::string* low = lower;
    for (uint32_t i = 1; i <= n; ++i) {
      walk(t, page.pointer(i), block, depth + 1, low, &keys[i - 1]);
      low = &keys[i - 1];
    }
    walk(t, page.trailer(), block, depth + 1, low, upper);
    return;
  }
  for (uint32_t i = 1; i <= n; ++i) {
    const std::string& key = keys[i - 1];
    if (t.comparable && ((lower && order(tag, key, *lower) < 0) || (upper && order(tag, key, *upper) > 0))) {
      t.findings.add(words("%s entry %u", place.c_str(), i),
                     "key " + shown(tag, key) + " lies outside the bounds the pages above give it (" +
                         (lower ? shown(tag, *lower) : "the start") + " to " + (upper ? shown(tag, *upper) : "the end") + ")");
    }
    t.entries.push_back({page.pointer(i), block, i, key});
  }
}

void MdxCheck::report_shared_blocks() {
  for (const auto& [block, owners] : owners_) {
    for (size_t i = 1; i < owners.size(); ++i) {
      if (owners[i] == owners[0]) continue;  // reported by the walk
      file_findings_.add(words("block %u", block), "it is a page of " + owners[0] + " and of " + owners[i]);
    }
  }
}

void MdxCheck::add_record(uint32_t record, const uint8_t* bytes) {
  if (record < 1 || record > records_) return;
  uint8_t key[kMaxKeyLength + 2];
  for (auto& t : tags_) {
    if (!t->comparable) continue;
    build_tag_key(t->tag, bytes, key);
    std::memcpy(t->expected.data() + size_t{record - 1} * t->tag.key_length(), key, t->tag.key_length());
  }
}

void MdxCheck::compare_entries(CheckedTag& t) {
  const IndexTag& tag = t.tag;
  const size_t length = tag.key_length();
  auto expected = [&](uint32_t record) {
    return std::string(reinterpret_cast<const char*>(t.expected.data()) + size_t{record - 1} * length, length);
  };
  std::vector<uint32_t> seen(records_ + 1, 0);
  std::map<std::string, uint32_t> per_key;  // a unique tag's entries per key
  for (const Entry& e : t.entries) {
    const std::string place = words("tag %s, block %u entry %u", t.name.c_str(), e.block, e.index);
    if (e.record < 1 || e.record > records_) {
      t.findings.add(place, words("the entry names record %u; the table file holds records 1 to %u", e.record, records_));
      continue;
    }
    ++seen[e.record];
    std::string own = expected(e.record);
    if (order(tag, own, e.key) != 0) {
      t.findings.add(place, words("the entry of record %u holds key ", e.record) + shown(tag, e.key) +
                                "; the record's key is " + shown(tag, own));
    } else if (tag.header.unique()) {
      ++per_key[own];
    }
  }
  const std::string tag_place = "tag " + t.name;
  for (uint32_t r = 1; r <= records_; ++r) {
    if (seen[r] > 1) {
      t.findings.add(tag_place, words("record %u has %u entries", r, seen[r]));
    } else if (seen[r] == 0 && !(tag.header.unique() && per_key.count(expected(r)))) {
      t.findings.add(tag_place, words("record %u (key ", r) + shown(tag, expected(r)) + ") has no entry");
    }
  }
  for (const auto& [key, count] : per_key) {
    if (count > 1) t.findings.add(tag_place, words("the unique tag holds key %s %u times", shown(tag, key).c_str(), count));
  }
}

void MdxCheck::finish() {
  for (auto& t : tags_) {
    entries_ += t->entries.size();
    if (t->comparable) compare_entries(*t);
  }
}

}  // namespace quillbox
