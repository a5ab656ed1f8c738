#!/usr/bin/env bash
# Checks a built manager: its PE format and machine, the GUI subsystem, and that it imports
# nothing but Windows' own DLLs (static linking leaves no MinGW runtime DLL beside it).
# usage: check-imports.sh OBJDUMP EXE FORMAT   (FORMAT: pei-i386 or pei-x86-64)
set -euo pipefail
objdump=$1 exe=$2 format=$3
allowed='^(kernel32|user32|ddraw|msvcrt)\.dll$'

headers=$("$objdump" -p "$exe")
fail=0
grep -q "file format $format\$" <<<"$headers" || { echo "not $format: $exe"; fail=1; }
grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$headers" ||
    { echo "not the Windows GUI subsystem"; fail=1; }
if [ "$format" = pei-i386 ]; then
    grep -Eq '^Magic[[:space:]]+010b' <<<"$headers" || { echo "not PE32"; fail=1; }
    "$objdump" -f "$exe" | grep -q 'architecture: i386' || { echo "not Intel 386"; fail=1; }
fi
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[ "${#dlls[@]}" -gt 0 ] || { echo "no import table found"; fail=1; }
for dll in "${dlls[@]}"; do
    if grep -Eiq "$allowed" <<<"$dll"; then
        echo "imports $dll"
    else
        echo "imports $dll, which is not one of Windows' own DLLs"
        fail=1
    fi
done
for needed in kernel32 user32 ddraw; do
    printf '%s\n' "${dlls[@]}" | grep -iq "^$needed\.dll$" || { echo "does not import $needed.dll"; fail=1; }
done
[ "$fail" -eq 0 ] && echo "ok: $exe"
exit "$fail"
