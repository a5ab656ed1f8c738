#!/usr/bin/env bash
# Checks the integrators' package that the i686 build wrote: its name and contents, each
# program's PE format and imports (check-imports.sh), that it is the program the tree built,
# its version resource and application manifest as read back from the file, README.txt, and
# SHA256SUMS.
# usage: check-package.sh --name=value...   (tests/build/CMakeLists.txt passes them all)
#   --objdump --windres --strip   the i686 binutils
#   --release                     the project's version, such as 1.0.0
#   --source                      the source tree the version's commit comes from
#   --version-file                the version the build made (cmake/version.cmake)
#   --package-dir                 where the zip is, alone
#   --manager --standin           the programs as built
#   --manager-imports --standin-imports   the DLLs each imports, comma-separated
#   --scratch                     a folder to unzip into; emptied first
set -uo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)

declare -A opt
for arg; do
    [[ $arg == --?*=* ]] || { echo "usage: $0 --name=value..."; exit 2; }
    name=${arg%%=*}
    opt[${name#--}]=${arg#*=}
done
for name in objdump windres strip release source version-file package-dir manager \
    manager-imports standin standin-imports scratch; do
    [ -n "${opt[$name]:-}" ] || { echo "missing --$name"; exit 2; }
done
release=${opt[release]}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The version: the release alone outside a checkout, else the release and the checkout's commit.
version=$(head -n 1 "${opt[version-file]}" 2>/dev/null) || { echo "FAIL: no ${opt[version-file]}"; exit 1; }
source_dir=$(cd "${opt[source]}" && pwd -P)
if toplevel=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) &&
    [ "$toplevel" = "$source_dir" ]; then
    head=$(git -C "$source_dir" rev-parse HEAD)
    dirty=
    [ -z "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ] || dirty=-dirty
    commit=${version#"$release+"}
    commit=${commit%-dirty}
    if [[ ! $commit =~ ^[0-9a-f]{7,40}$ || $head != "$commit"* || $version != "$release+$commit$dirty" ]]; then
        fail "version $version does not name the checkout: expected $release+${head:0:7}$dirty"
    fi
elif [ "$version" != "$release" ]; then
    fail "version $version, built outside a git checkout, is not the release $release"
fi

package_dir=${opt[package-dir]}
zip_name=TolveraManager-$version-win32.zip
zip=$package_dir/$zip_name
found=$(cd "$package_dir" 2>/dev/null && ls -1 TolveraManager-*-win32.zip 2>/dev/null | paste -sd ' ' -)
[ "$found" = "$zip_name" ] || fail "the package folder holds '${found}', expected $zip_name alone"
[ -f "$zip" ] || { echo "FAIL: no $zip"; exit 1; }

scratch=${opt[scratch]}
unzipped=$scratch/unzipped
rm -rf "$scratch"
mkdir -p "$unzipped"
files="README.txt SHA256SUMS TolveraManager.exe tolvera_standin.exe"
listing=$(cmake -E tar tf "$zip" | sort | paste -sd ' ' -)
[ "$listing" = "$files" ] || fail "the zip holds '$listing', expected '$files'"
(cd "$unzipped" && cmake -E tar xf "$zip") || { echo "FAIL: cannot unzip $zip"; exit 1; }

# FILE BUILT IMPORTS
check_program() {
    local exe=$1 built=$2 imports=$3 name=${1##*/}
    [ -f "$exe" ] || { fail "$name is not in the package"; return; }

    local -a dlls
    IFS=, read -ra dlls <<<"$imports"
    "$here/check-imports.sh" "${opt[objdump]}" "$exe" pei-i386 "${dlls[@]}" |
        sed "s|^|$name: |"
    [ "${PIPESTATUS[0]}" -eq 0 ] || fail "$name: format or imports (above)"

    # Stripped as the package does it, with the link's own time in the PE header.
    local header linked
    header=$(od -An -tu4 --endian=little -j 60 -N 4 "$built" | tr -d ' ')
    linked=$(od -An -tu4 --endian=little -j $((header + 8)) -N 4 "$built" | tr -d ' ')
    SOURCE_DATE_EPOCH=$linked "${opt[strip]}" -o "$scratch/$name.built" "$built" &&
        cmp -s "$scratch/$name.built" "$exe" ||
        fail "$name is not the program the tree built ($built, stripped)"

    local rc
    if ! rc=$("${opt[windres]}" -i "$exe" -O rc 2>&1); then
        fail "$name has no version resource and no application manifest: $rc"
        return
    fi
    [ "$(grep -c ' VERSIONINFO$' <<<"$rc")" -eq 1 ] || fail "$name: not one VERSIONINFO"
    local numbers="${release//./, }, 0"
    local field
    for field in FILEVERSION PRODUCTVERSION; do
        [ "$(sed -n "s/^ *$field //p" <<<"$rc")" = "$numbers" ] ||
            fail "$name: $field is not $numbers"
    done

    local -A value=()
    local key text
    while IFS=$'\t' read -r key text; do
        value[$key]=$text
    done < <(sed -n 's/^ *VALUE "\([^"]*\)", "\(.*\)"$/\1\t\2/p' <<<"$rc")
    local -A expected=([FileVersion]=$version [ProductVersion]=$version
        [ProductName]=TolveraManager [OriginalFilename]=$name)
    for key in "${!expected[@]}"; do
        [ "${value[$key]-}" = "${expected[$key]}" ] ||
            fail "$name: $key is '${value[$key]-}', expected '${expected[$key]}'"
    done
    [ -n "${value[FileDescription]-}" ] || fail "$name: no FileDescription"
    [ -z "${value[CompanyName]+set}" ] || fail "$name: has a CompanyName"
    # Explorer shows the strings of the block that the Translation names, and no other.
    local translation block
    translation=$(sed -n 's/^ *VALUE "Translation", \(0x[0-9a-f]*\), \([0-9]*\)$/\1 \2/p' <<<"$rc")
    # shellcheck disable=SC2086
    block=$(printf '%04x%04x' $translation 2>/dev/null)
    [ -n "$translation" ] && grep -q "BLOCK \"$block\"" <<<"$rc" ||
        fail "$name: no string block for the Translation '$translation'"
    echo "$name: version resource ${value[FileVersion]-}, '${value[FileDescription]-}'"
    check_manifest "$name" "$rc"
}

# The application manifest, read back from the file: the source's, word for word; in it what makes
# Windows report its own version, and no DPI awareness, which would keep the manager from taking
# the game's where only a process has one (Windows 8.1 to 10 1511).
check_manifest() {
    local name=$1 rc=$2 manifest
    manifest=$(sed -n '/^1 24 /,/^END$/{s/^  "\(.*\)\\n"$/\1/p}' <<<"$rc" | sed 's/""/"/g')
    if [ -z "$manifest" ]; then
        fail "$name has no application manifest"
        return
    fi
    [ "$manifest" = "$(cat "${opt[source]}/src/win32/program.manifest")" ] ||
        fail "$name: the manifest is not src/win32/program.manifest"
    local -a needed=('<requestedExecutionLevel level="asInvoker" uiAccess="false"/>')
    local id
    for id in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
        4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
        8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
        needed+=("<supportedOS Id=\"{$id}\"/>")
    done
    local line
    for line in "${needed[@]}"; do
        grep -qF -- "$line" <<<"$manifest" || fail "$name: the manifest lacks $line"
    done
    ! grep -qiE 'dpiAware|gdiScaling' <<<"$manifest" ||
        fail "$name: the manifest declares a DPI awareness, which wins over the game's"
    echo "$name: manifest without a DPI awareness, asInvoker, Windows Vista to 11"
}
check_program "$unzipped/TolveraManager.exe" "${opt[manager]}" "${opt[manager-imports]}"
check_program "$unzipped/tolvera_standin.exe" "${opt[standin]}" "${opt[standin-imports]}"

size=$(stat -c %s "$unzipped/TolveraManager.exe" 2>/dev/null || echo 0)
echo "TolveraManager.exe: $size bytes"
[ "$size" -le $((100 * 1024)) ] || fail "TolveraManager.exe is $size bytes, more than 100 KiB"

readme=$unzipped/README.txt
if [ -f "$readme" ]; then
    [ "$(head -n 1 "$readme")" = "TolveraManager $version"$'\r' ] ||
        fail "README.txt does not begin with 'TolveraManager $version'"
    ! grep -n '@[A-Z_]*@' "$readme" || fail "README.txt has placeholders left (above)"
    ! grep -qv $'\r$' "$readme" || fail "README.txt has lines without CR LF"
    ! grep -q '[^[:print:][:space:]]' "$readme" || fail "README.txt is not plain ASCII"
fi

sums=$unzipped/SHA256SUMS
if [ -f "$sums" ]; then
    listed=$(awk '{ print $2 }' "$sums" | sort | paste -sd ' ' -)
    [ "$listed" = "README.txt TolveraManager.exe tolvera_standin.exe" ] ||
        fail "SHA256SUMS lists '$listed', expected the other three files"
    (cd "$unzipped" && sha256sum --check --strict --quiet SHA256SUMS) ||
        fail "a checksum in SHA256SUMS does not match (above)"
fi

if [ "$failures" -gt 0 ]; then
    echo "package check: $failures failed: $zip"
    exit 1
fi
echo "ok: $zip"
