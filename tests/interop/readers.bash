# Sourced by the interop scripts: each need_* call ends the script with the
# skip status (77, which ctest reports as skipped) and the reason when that
# independent reader is not installed. scripts/test.sh installs them all.
skip() {
  echo "SKIP: $1 is not installed (Debian package $2)"
  exit 77
}
need_perl_xbase() {
  command -v perl >/dev/null && perl -MXBase -e 1 2>/dev/null ||
    skip "Perl's XBase module" libdbd-xbase-perl
}
need_dbfread() {
  /usr/bin/python3 -c 'import dbfread' 2>/dev/null || skip "python3-dbfread" python3-dbfread
}
need_python_dbf() {
  /usr/bin/python3 -c 'import dbf' 2>/dev/null || skip "python3-dbf" python3-dbf
}
