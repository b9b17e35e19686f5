/* A client written in C against the public header alone: it copies a sample
 * table (the class writes the header back at close) and reads it through the
 * object runtime.
 *
 *   c_client FIXTURE.dbf SCRATCH_COPY.dbf
 *
 * Expects people3.dbf: 12 records, record 1 named "David Ortiz". Exits 0
 * when every check holds. */
#include <stdio.h>
#include <string.h>

#include <quillbox/vellum.h>

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "c_client: %s\n", what);
    ++failures;
  }
}

static int copy_file(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  FILE* out = fopen(to, "wb");
  int ok = in != NULL && out != NULL;
  char buffer[4096];
  size_t n;
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
  if (in) fclose(in);
  if (out && fclose(out) != 0) ok = 0;
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: c_client FIXTURE.dbf SCRATCH_COPY.dbf\n");
    return 2;
  }
  if (!copy_file(argv[1], argv[2])) {
    fprintf(stderr, "c_client: can't copy %s to %s\n", argv[1], argv[2]);
    return 2;
  }

  SOMClass* cls = vellumNewClass(vellum_MajorVersion, vellum_MinorVersion);
  check(cls != NULL, "vellumNewClass gave no class");
  check(vellumClassData.classObject == cls, "word 0 of vellumClassData is not the class");

  vellum* table = vellumNew();
  check(table != NULL, "vellumNew gave no object");
  if (table == NULL) return 1;

  check(vellum_open(table, argv[2]) == 0, "open failed");
  check(strcmp(vellum_whaterror(table), "") == 0, "open left an error text");

  char value[64];
  int records = 0;
  while (vellum_read(table) == 0) {
    ++records;
    check(vellum_getfld(table, "name", value) == 0, "getfld NAME failed");
    check(strlen(value) == 20, "a NAME is not 20 characters");
    if (records == 1) check(strcmp(value, "David Ortiz         ") == 0, "record 1 NAME");
  }
  check(records == 12, "read did not give 12 records");
  check(strcmp(vellum_whaterror(table), "end of file") == 0, "no \"end of file\" at the end");

  check(vellum_go_to(table, 2) == 0, "go_to 2 failed");
  check(vellum_getfld(table, "ID", value) == 0 && strcmp(value, "2") == 0, "record 2 ID");
  check(vellum_go_to(table, 13) == 1, "go_to 13 was accepted");
  check(strcmp(vellum_whaterror(table), "Invalid record number") == 0, "go_to 13 error text");
  check(vellum_getfld(table, "NOSUCH", value) == 1, "getfld of a missing field succeeded");

  check(vellum_close(table) == 0, "close failed");
  vellumFree(table);

  if (failures == 0) printf("c_client: ok\n");
  return failures == 0 ? 0 : 1;
}
