// quillbox check TABLE
#include <cstdio>

#include "commands.h"

namespace quillbox::tool {

int run_check(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {});
  if (print_help_if_asked(args, "check")) return kSuccess;
  expect_words(args, 1, "quillbox check TABLE");
  const std::string& path = args.words[0];

  CheckOutcome checked = TableSession::check(path);
  for (const Problem& p : checked.problems) {
    std::printf("%s: %s: %s\n", p.file.c_str(), p.place.c_str(), p.what.c_str());
  }
  if (!checked.problems.empty()) {
    std::printf("%s: not sound\n", path.c_str());
    return kRefused;
  }
  std::printf("%s: sound: %u records, %u memo texts, %u tags with %llu entries\n", path.c_str(), checked.records,
              checked.memo_texts, checked.tags, static_cast<unsigned long long>(checked.entries));
  return kSuccess;
}

}  // namespace quillbox::tool
