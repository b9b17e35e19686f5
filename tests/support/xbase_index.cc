#include "support/xbase_index.h"

#include <vector>

#include "support/commands.h"
#include "support/mdx_disk.h"

namespace quillbox::test {
namespace {

// The tag's name and the file's path go to the script as arguments.
const char* kWalkScript =
    "use strict; use XBase::Index;"
    " my ($file, $tag) = @ARGV;"
    " my $idx = XBase::Index->new($file, q(tag) => $tag) or die XBase::Index->errstr;"
    " $idx->prepare_select;"
    " while (my ($key, $val) = $idx->fetch) { print qq($val\\t), unpack(q(H*), $key), qq(\\n); }";

// One line per entry: the record number, a tab and the key in hex.
std::string xbase_walk(const std::string& mdx_path, const std::string& tag_name) {
  return command_output(std::string("perl -e '") + kWalkScript + "' '" + mdx_path + "' '" + tag_name + "'");
}

std::string entry_lines(const std::vector<DiskEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += std::to_string(e.record) + "\t" + hex(e.key) + "\n";
  return out;
}

}  // namespace

bool xbase_index_installed() { return command_output("perl -MXBase::Index -e 'print 1' 2>/dev/null") == "1"; }

::testing::AssertionResult xbase_walks_like_disk(const std::string& mdx_path) {
  MdxDisk disk(mdx_path);
  for (int t = 0; t < disk.tag_count(); ++t) {
    DiskTag tag = disk.tag(t);
    std::string theirs = xbase_walk(mdx_path, tag.name), ours = entry_lines(disk.walk(tag));
    if (theirs != ours) {
      return ::testing::AssertionFailure() << "tag " << tag.name << ": XBase::Index walks\n"
                                           << theirs << "the pages hold\n" << ours;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quillbox::test
