// Test-only: Perl's XBase::Index (Debian's libdbd-xbase-perl), a reader of
// .mdx files written independently of this library, walks a file's tags. It
// hands keys back as the stored bytes, so its walk compares byte for byte with
// the walk of the pages on disk (support/mdx_disk.h).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quillbox::test {

bool xbase_index_installed();

// Whether XBase::Index walks every tag of the file as the pages on disk hold it.
::testing::AssertionResult xbase_walks_like_disk(const std::string& mdx_path);

}  // namespace quillbox::test
