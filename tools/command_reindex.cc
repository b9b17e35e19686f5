// quillbox reindex TABLE
#include <cstdio>

#include "commands.h"

namespace quillbox::tool {

int run_reindex(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {});
  if (print_help_if_asked(args, "reindex")) return kSuccess;
  expect_words(args, 1, "quillbox reindex TABLE");
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_write)) return kRefused;
  Outcome rebuilt = session.rebuild_indexes();
  if (!rebuilt.ok()) return report_refusal(path, rebuilt);
  std::printf("%s: rebuilt %zu tags\n", path.c_str(), session.tags().size());
  return kSuccess;
}

}  // namespace quillbox::tool
