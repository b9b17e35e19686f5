/*
 * Turns a command's raw argument strings into typed values. A command first calls parse_arguments,
 * which sorts the strings into words, flags and options, and then hands single words to the small
 * parsers for record numbers, assignments and field specs. These keep no state between calls, and
 * input they can't take ends in a thrown UsageError that quotes the text or shows the usage.
 */
#include "arguments.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace quillbox::tool {
namespace {

bool all_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// At most three digits are taken, so the result lies in 0 to 999 and std::stoi can't overflow.
// Signs and empty text fail the digit test.
int parse_small_number(const std::string& text, const std::string& what, const std::string& spec) {
  if (!all_digits(text) || text.size() > 3) {
    throw UsageError{what + " of " + spec + " must be a whole number, not '" + text + "'"};
  }
  return std::stoi(text);
}

// Empty parts are kept, so there is one more part than separators: "A:C:" gives "A", "C" and "".
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

Arguments parse_arguments(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                          const std::vector<std::string>& flags) {
  Arguments parsed;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty string count as words, as does everything after "--".
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      parsed.words.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
      parsed.flags.insert(arg);
    } else {
      size_t equals = arg.find('=');
      // Without '=' the position is npos and the whole argument is the name. A flag written with a
      // value, such as --typed=1, also gets here and is refused unless that name is a valued
      // option.
      std::string name = arg.substr(0, equals);
      if (std::find(valued.begin(), valued.end(), name) == valued.end()) {
        throw UsageError{"unknown option " + name};
      }
      if (equals != std::string::npos) {
        parsed.options[name] = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even with a leading dash, and the
        // increment keeps the loop from reading it again.
        parsed.options[name] = args[++i];
      } else {
        throw UsageError{"option " + name + " needs a value"};
      }
      parsed.repeated[name].push_back(parsed.options[name]);
    }
  }
  return parsed;
}

std::vector<std::string> all_values(const Arguments& args, const std::string& option) {
  auto given = args.repeated.find(option);
  return given == args.repeated.end() ? std::vector<std::string>{} : given->second;
}

void expect_words(const Arguments& args, size_t count, const char* usage) {
  if (args.words.size() != count) throw UsageError{std::string("usage: ") + usage};
}

int32_t parse_record_number(const std::string& text) {
  // Ten digits are enough for 2147483647 and can't overflow a long long. Text that fails the test
  // becomes 0, which the range check below refuses; so does 2147483648, before the narrowing cast.
  long long n = all_digits(text) && text.size() <= 10 ? std::strtoll(text.c_str(), nullptr, 10) : 0;
  if (n < 1 || n > INT32_MAX) {
    throw UsageError{"record number must be a whole number from 1, not '" + text + "'"};
  }
  return static_cast<int32_t>(n);
}

Assignment parse_assignment(const std::string& text) {
  // Splitting at the first '=' lets the value hold more of them: "NOTE=a=b" sets NOTE to "a=b".
  size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError{"'" + text + "' is not FIELD=VALUE"};
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

FieldInfo parse_field_spec(const std::string& text) {
  std::vector<std::string> parts = split(text, ':');
  if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1) {
    throw UsageError{"'" + text + "' is not FIELD:TYPE:WIDTH[:DECIMALS]"};
  }
  FieldInfo field{parts[0], static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0]))), 0, 0};
  // A width that is given is used for every type; the fixed widths only fill in when it is left
  // out, so "BORN:D" gets 8. Decimals come fourth and therefore need a written width.
  if (parts.size() >= 3) {
    field.width = parse_small_number(parts[2], "width", text);
  } else if (field.type == 'D' || field.type == 'L' || field.type == 'M') {
    field.width = field.type == 'D' ? 8 : field.type == 'L' ? 1 : 10;
  } else {
    throw UsageError{"'" + text + "' needs a width: FIELD:TYPE:WIDTH[:DECIMALS]"};
  }
  if (parts.size() == 4) field.decimals = parse_small_number(parts[3], "decimals", text);
  return field;
}

}  // namespace quillbox::tool
