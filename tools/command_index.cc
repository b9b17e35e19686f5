// quillbox index TABLE --tag NAME EXPR [--unique]
// quillbox index TABLE --delete-tag NAME
#include <cstdio>

#include "commands.h"

namespace quillbox::tool {

int run_index(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--tag", "--delete-tag"}, {"--unique"});
  if (print_help_if_asked(args, "index")) return kSuccess;
  const char* usage = "quillbox index TABLE --tag NAME EXPR [--unique] | quillbox index TABLE --delete-tag NAME";
  auto tag = args.options.find("--tag");
  auto doomed = args.options.find("--delete-tag");
  if ((tag == args.options.end()) == (doomed == args.options.end())) {
    throw UsageError{std::string("give either --tag NAME EXPR or --delete-tag NAME; usage: ") + usage};
  }
  expect_words(args, tag != args.options.end() ? 2 : 1, usage);
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_write)) return kRefused;
  Outcome done = tag != args.options.end()
                     ? session.create_tag(tag->second, args.words[1], args.flags.count("--unique") != 0)
                     : session.delete_tag(doomed->second);
  if (!done.ok()) return report_refusal(path, done);
  return kSuccess;
}

}  // namespace quillbox::tool
