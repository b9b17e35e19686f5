// quillbox index TABLE --tag NAME EXPR [--unique]
#include <cstdio>

#include "commands.h"
#include "table_encoding.h"

namespace quillbox::tool {

int run_index(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--tag", "--encoding"}, {"--unique"});
  if (print_help_if_asked(args, "index")) return kSuccess;
  const char* usage = "quillbox index TABLE --tag NAME EXPR [--unique] [--encoding NAME]";
  expect_words(args, 2, usage);
  auto tag = args.options.find("--tag");
  if (tag == args.options.end()) throw UsageError{std::string("--tag NAME is missing; usage: ") + usage};
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_write)) return kRefused;
  // Field names in the expression are stored in the table's code page.
  TableEncoding encoding = table_encoding(encoding_option(args), path, session.info().code_page);
  std::string expression;
  if (!encoding.codec->from_utf8(args.words[1], expression)) {
    throw UsageError{"the expression holds a character the table's code page (" + encoding.name + ") can't hold"};
  }
  Outcome created = session.create_tag(tag->second, expression, args.flags.count("--unique") != 0);
  if (!created.ok()) return report_refusal(path, created);
  return kSuccess;
}

}  // namespace quillbox::tool
