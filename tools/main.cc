// quillbox: look at and change dBASE tables from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"

using namespace quillbox::tool;

namespace {

// The caller picks the stream: standard output when help was asked for, standard error when the
// command line was wrong, so that a pipe doesn't receive it as data.
void print_overview(std::FILE* out) {
  std::fprintf(out,
               "usage: quillbox COMMAND TABLE [ARGUMENTS...]\n"
               "\n"
               "Look at and change dBASE tables (.dbf).\n"
               "\n"
               "Commands:\n");
  // The list comes from the same commands() that main searches, so a command added there shows up
  // here too.
  for (const Command& command : commands()) std::fprintf(out, "  %-8s %s\n", command.name, command.summary);
  std::fprintf(out,
               "\n"
               "Run 'quillbox COMMAND --help' for a command's arguments, 'quillbox --version'\n"
               "for the version.\n"
               "Text: read and written in the table's code page (a .cpg file beside the\n"
               "table, the header's code page byte, else latin-1; --encoding NAME chooses\n"
               "another); quillbox shows values and takes them in UTF-8.\n"
               "Exit status: 0 done, 1 the table or the library refused, 2 wrong usage.\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Both handlers are set before a command can run, so that library messages don't mix with a
  // command's standard output.
  route_library_messages_to_stderr();
  show_progress_on_terminal();
  if (argc < 2) {
    print_overview(stderr);
    return kUsage;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    print_overview(stdout);
    return kSuccess;
  }
  if (name == "--version") {
    std::printf("quillbox %s\n", QUILLBOX_VERSION);
    return kSuccess;
  }
  for (const Command& command : commands()) {
    if (name != command.name) continue;
    try {
      // argc is at least 2 here, so the range is valid and simply empty when nothing follows the
      // command's name. Only UsageError is turned into an exit status here.
      return command.run(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const UsageError& error) {
      std::fprintf(stderr, "quillbox %s: %s\nRun 'quillbox %s --help' for help.\n", command.name,
                   error.message.c_str(), command.name);
      return kUsage;
    }
  }
  std::fprintf(stderr, "quillbox: unknown command '%s'\n\n", name.c_str());
  print_overview(stderr);
  return kUsage;
}
