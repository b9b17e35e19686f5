// quillbox index TABLE --tag NAME EXPR [--unique]
// quillbox index TABLE --ndx FILE EXPR [--unique]
// quillbox index TABLE --delete-tag NAME
#include <cstdio>

#include "commands.h"
#include "table_encoding.h"

namespace quillbox::tool {

int run_index(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--tag", "--ndx", "--delete-tag", "--encoding"}, {"--unique"});
  if (print_help_if_asked(args, "index")) return kSuccess;
  const char* usage =
      "quillbox index TABLE (--tag NAME | --ndx FILE) EXPR [--unique] [--encoding NAME] | "
      "quillbox index TABLE --delete-tag NAME";
  auto tag = args.options.find("--tag");
  auto key_file = args.options.find("--ndx");
  auto doomed = args.options.find("--delete-tag");
  bool has_tag = tag != args.options.end(), has_ndx = key_file != args.options.end(),
       has_doomed = doomed != args.options.end();
  if (int(has_tag) + int(has_ndx) + int(has_doomed) != 1) {
    throw UsageError{std::string("give one of --tag NAME EXPR, --ndx FILE EXPR or --delete-tag NAME; usage: ") + usage};
  }
  expect_words(args, has_doomed ? 1 : 2, usage);
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_write)) return kRefused;
  if (has_doomed) {
    Outcome deleted = session.delete_tag(doomed->second);
    return deleted.ok() ? kSuccess : report_refusal(path, deleted);
  }
  // Field names in the expression are stored in the table's code page.
  TableEncoding encoding = table_encoding(encoding_option(args), path, session.info().code_page);
  std::string expression;
  if (!encoding.codec->from_utf8(args.words[1], expression)) {
    throw UsageError{"the expression holds a character the table's code page (" + encoding.name + ") can't hold"};
  }
  bool unique = args.flags.count("--unique") != 0;
  Outcome created = has_tag ? session.create_tag(tag->second, expression, unique)
                                              : session.define_key_file(key_file->second, expression, unique);
  if (!created.ok()) return report_refusal(path, created);
  return kSuccess;
}

}  // namespace quillbox::tool
