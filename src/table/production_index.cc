// Giving a table its production multiple-index file: the .mdx beside it,
// marked in header byte 28 so that every later open brings it along.
#include <quillbox/engine.h>

#include "mdx/mdx_create.h"
#include "mdx/mdx_file.h"
#include "core/header.h"
#include "platform/companion_names.h"
#include "platform/messages.h"
#include "table/table_change.h"
#include "table/table_turn.h"
#include "table/table_open.h"

namespace quillbox {

int production_mdx_create(vellumData& table) {
  table.error_text[0] = '\0';
  // The production file, when open, is the first index (the table's open put it there).
  if (!table.index_list.empty() && as_mdx(*table.index_list.front())) return 0;
  if (refuses_changes(table, ChangeOf::indexes)) return kChangesRefused;
  std::string path = new_companion_name(table.table_path, production_index_name);
  if (path.empty()) return kMdxCreateFailed;
  TableTurn turn(table, TurnScope::header);
  if (turn.status() != 0) return turn.status();
  TableChange change(table);
  if (int rc = mdx_create(table, path.c_str()); rc != 0) return rc;
  bool created = table.index_list.back()->open_action == kActionCreated;
  table.header.set_production_mdx(1);
  int rc = write_header(table);
  if (rc == 0) {
    table.changed = true;
    return 0;
  }
  // A table not marked has no production file: the new one goes again.
  change.undo(rc);
  if (created && DosDelete(path.c_str()) != 0) {
    print_message("Unable to delete the unfinished mdx file %s ", path.c_str());
  }
  return rc;
}

}  // namespace quillbox
