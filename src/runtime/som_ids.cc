// Ids: a name's text behind a pointer. The runtime keeps one copy of every
// name it is asked for, so the same text always gives the same id.
#include <map>
#include <string>

#include "quillbox/som.h"

extern "C" somId somIdFromString(const char* text) {
  // Map nodes never move, and the map is never destroyed: ids stay valid.
  static auto* names = new std::map<std::string, somString>;
  auto [it, inserted] = names->try_emplace(text ? text : "", nullptr);
  if (inserted) it->second = it->first.c_str();
  return &it->second;
}
