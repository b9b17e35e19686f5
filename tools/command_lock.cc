// quillbox lock TABLE RECNO --hold SECONDS
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "commands.h"

namespace quillbox::tool {
namespace {

constexpr long kLongestHold = 86400;

long parse_seconds(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  long seconds = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || seconds < 0 || seconds > kLongestHold) {
    throw UsageError{"--hold takes a whole number of seconds from 0 to 86400, not '" + text + "'"};
  }
  return seconds;
}

void pause_for(long seconds) {
  struct timespec left = {seconds, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

int run_lock(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--hold"});
  if (print_help_if_asked(args, "lock")) return kSuccess;
  const char* usage = "quillbox lock TABLE RECNO --hold SECONDS";
  expect_words(args, 2, usage);
  auto hold = args.options.find("--hold");
  if (hold == args.options.end()) throw UsageError{std::string("--hold is needed: ") + usage};
  const std::string& path = args.words[0];
  int32_t record = parse_record_number(args.words[1]);
  long seconds = parse_seconds(hold->second);

  TableSession session;
  if (!open_or_report(session, path, Access::read_write)) return kRefused;
  if (Outcome moved = session.go_to(record); !moved.ok()) return report_refusal(path, moved);
  if (Outcome locked = session.lock_record(); !locked.ok()) return report_refusal(path, locked);
  std::printf("locked\n");
  std::fflush(stdout);
  pause_for(seconds);
  session.unlock_record();
  return kSuccess;
}

}  // namespace quillbox::tool
