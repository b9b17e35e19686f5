// quillbox create TABLE FIELD:TYPE:WIDTH[:DECIMALS]...
#include <cstdio>

#include "commands.h"

namespace quillbox::tool {

int run_create(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {});
  if (print_help_if_asked(args, "create")) return kSuccess;
  if (args.words.size() < 2) throw UsageError{"usage: quillbox create TABLE FIELD:TYPE:WIDTH[:DECIMALS]..."};
  std::vector<FieldInfo> fields;
  for (size_t i = 1; i < args.words.size(); ++i) fields.push_back(parse_field_spec(args.words[i]));

  Outcome created = TableSession::create(args.words[0], fields);
  if (!created.ok()) {
    std::fprintf(stderr, "quillbox: %s\n", created.text.c_str());
    return kRefused;
  }
  return kSuccess;
}

}  // namespace quillbox::tool
