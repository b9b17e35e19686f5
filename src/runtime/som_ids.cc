// Ids: a name's text behind a pointer. The runtime keeps one copy of every
// name it is asked for, so the same text always gives the same id. Clients may
// ask for ids from several threads at once, so the names are kept under a lock.
#include <map>
#include <mutex>
#include <string>

#include "quillbox/som.h"

extern "C" somId somIdFromString(const char* text) {
  // Map nodes never move, and the map is never destroyed: ids stay valid.
  static auto* names = new std::map<std::string, somString>;
  static std::mutex names_lock;
  std::lock_guard guard(names_lock);
  auto [it, inserted] = names->try_emplace(text ? text : "", nullptr);
  if (inserted) it->second = it->first.c_str();
  return &it->second;
}
