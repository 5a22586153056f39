#!/usr/bin/env bash
# Writes the manual page of the command-line tool from its own help texts, so that
# the page and `corvid COMMAND --help` cannot say different things.
#   scripts/make-manpage.sh CORVID OUT.1 VERSION
set -euo pipefail
corvid="$1"
out="$2"
version="${3:-}"

# Help text to roff: backslashes doubled, hyphens as \-, a line starting with a dot
# or an apostrophe protected by \&.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

{
  echo ".TH CORVID 1 \"\" \"Corvid Mono $version\" \"User Commands\""
  echo ".SH NAME"
  echo "corvid \\- read, export and look after dash camera SD cards from the command line"
  echo ".SH SYNOPSIS"
  echo ".B corvid"
  echo ".I COMMAND"
  echo ".RI [ OPTIONS ]"
  echo ".br"
  echo ".B corvid"
  echo ".I COMMAND"
  echo ".B \\-\\-help"
  echo ".SH DESCRIPTION"
  echo ".nf"
  "$corvid" --help | roff
  echo ".fi"
  echo ".SH COMMANDS"
  for command in $("$corvid" --help | sed -n '/^commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p'); do
    echo ".SS $command"
    echo ".nf"
    "$corvid" "$command" --help | roff
    echo ".fi"
  done
} >"$out"
