// quillbox reindex TABLE [--ndx FILE]...
#include <cstdio>

#include "commands.h"

namespace quillbox::tool {

// Key files are attached before the rebuild, because rebuild_indexes takes no list and works on
// what the session holds.
int run_reindex(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--ndx"});
  // Looked at before the word count, so that `quillbox reindex --help` works without a TABLE.
  if (print_help_if_asked(args, "reindex")) return kSuccess;
  expect_words(args, 1, "quillbox reindex TABLE [--ndx FILE]...");
  const std::string& path = args.words[0];

  TableSession session;
  // open_or_report has printed the reason already; only the exit status is left to pass on.
  if (!open_or_report(session, path, Access::read_write)) return kRefused;
  std::vector<std::string> key_files = all_values(args, "--ndx");
  if (Outcome opened = session.open_key_files(key_files); !opened.ok()) return report_refusal(path, opened);
  Outcome rebuilt = session.rebuild_indexes();
  if (!rebuilt.ok()) return report_refusal(path, rebuilt);
  std::printf("%s: rebuilt %zu tags", path.c_str(), session.tags().size());
  if (!key_files.empty()) std::printf(" and %zu key files", key_files.size());
  std::printf("\n");
  return kSuccess;
}

}  // namespace quillbox::tool
