#!/bin/sh
# Compiles the ISO 8859-1 locales that the pty sessions run with into
# OUTDIR (one folder per locale, found there through LOCPATH): every
# language and territory that the C library's sources offer in ISO 8859-1,
# and C with ISO 8859-1 characters for the others. A locale that does not
# compile is left out; the sessions then take the next choice.
set -u
out=$1
sources=/usr/share/i18n
rm -rf "$out"
mkdir -p "$out"
if ! command -v localedef > /dev/null || [ ! -f "$sources/SUPPORTED" ]; then
  echo "make-locales: no locale sources (Debian's locales package); sessions will run with LC_ALL=C" >&2
  touch "$out/made"
  exit 0
fi
{
  echo C
  sed -n 's/^\([A-Za-z_]*\) ISO-8859-1$/\1/p' "$sources/SUPPORTED"
} | xargs -P 4 -I{} sh -c 'localedef -i "$1" -f ISO-8859-1 "$2/$1.ISO-8859-1" > /dev/null 2>&1 || rm -rf "$2/$1.ISO-8859-1"' sh {} "$out"
touch "$out/made"
