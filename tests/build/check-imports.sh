#!/usr/bin/env bash
# Checks a built Windows program: its PE format and machine, the GUI subsystem, and that it
# imports exactly the listed DLLs, all Windows' own (static linking leaves no MinGW runtime
# DLL beside it, and a new import is a decision to make, not an accident).
# usage: check-imports.sh OBJDUMP EXE FORMAT DLL...   (FORMAT: pei-i386 or pei-x86-64;
#        DLL: a name without .dll, such as kernel32)
set -euo pipefail
objdump=$1 exe=$2 format=$3
shift 3
expected=$(printf '%s.dll\n' "$@" | tr '[:upper:]' '[:lower:]' | sort)

headers=$("$objdump" -p "$exe")
fail=0
grep -q "file format $format\$" <<<"$headers" || { echo "not $format: $exe"; fail=1; }
grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$headers" ||
    { echo "not the Windows GUI subsystem"; fail=1; }
if [ "$format" = pei-i386 ]; then
    grep -Eq '^Magic[[:space:]]+010b' <<<"$headers" || { echo "not PE32"; fail=1; }
    "$objdump" -f "$exe" | grep -q 'architecture: i386' || { echo "not Intel 386"; fail=1; }
fi
imported=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort)
[ -n "$imported" ] || { echo "no import table found"; fail=1; }
for dll in $imported; do
    if grep -qx "$dll" <<<"$expected"; then
        echo "imports $dll"
    else
        echo "imports $dll, which is not one of the expected DLLs: $(paste -sd ' ' <<<"$expected")"
        fail=1
    fi
done
for dll in $expected; do
    grep -qx "$dll" <<<"$imported" || { echo "does not import $dll"; fail=1; }
done
[ "$fail" -eq 0 ] && echo "ok: $exe"
exit "$fail"
