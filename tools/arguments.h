// The command line: a command's words and options, and the small grammars
// its arguments follow (record numbers, FIELD=VALUE, FIELD:TYPE:WIDTH[:DEC]).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "table_session.h"

namespace quillbox::tool {

// A mistake in how the tool was called: exit status 2 with this message.
struct UsageError {
  std::string message;
};

struct Arguments {
  std::vector<std::string> words;              // everything that is not an option
  std::map<std::string, std::string> options;  // --name VALUE or --name=VALUE (the last one given)
  std::map<std::string, std::vector<std::string>> repeated;  // every value of each option, in order
  std::set<std::string> flags;                 // --name, for the options that take no value
  bool help = false;                           // --help or -h
};

// Splits a command's arguments. `valued` names the options that take a value,
// `flags` those that take none; any other option is a usage error. "--" ends
// the options.
Arguments parse_arguments(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                          const std::vector<std::string>& flags = {});

// Every value given for a valued option, in order; none when it wasn't given.
std::vector<std::string> all_values(const Arguments& args, const std::string& option);

// Exactly `count` words, else a usage error naming what is expected.
void expect_words(const Arguments& args, size_t count, const char* usage);

// A record number: 1 to 2147483647, digits only.
int32_t parse_record_number(const std::string& text);

struct Assignment {
  std::string field;
  std::string value;
};
// FIELD=VALUE (the value may be empty and may hold '=').
Assignment parse_assignment(const std::string& text);

// FIELD:TYPE:WIDTH[:DECIMALS]; the width may be left out for D, L and M.
FieldInfo parse_field_spec(const std::string& text);

}  // namespace quillbox::tool
