// quillbox index TABLE --tag NAME EXPR [--unique]
#include <cstdio>

#include "commands.h"

namespace quillbox::tool {

int run_index(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--tag"}, {"--unique"});
  if (print_help_if_asked(args, "index")) return kSuccess;
  const char* usage = "quillbox index TABLE --tag NAME EXPR [--unique]";
  expect_words(args, 2, usage);
  auto tag = args.options.find("--tag");
  if (tag == args.options.end()) throw UsageError{std::string("--tag NAME is missing; usage: ") + usage};
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_write)) return kRefused;
  Outcome created = session.create_tag(tag->second, args.words[1], args.flags.count("--unique") != 0);
  if (!created.ok()) return report_refusal(path, created);
  return kSuccess;
}

}  // namespace quillbox::tool
