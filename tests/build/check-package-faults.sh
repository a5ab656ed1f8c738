#!/usr/bin/env bash
# Gives check-package.sh broken copies of the package that the build wrote and expects each to
# be rejected for its own fault, and an unchanged copy to pass (so a repacked zip is no fault).
# usage: check-package-faults.sh --name=value...   (the options of check-package.sh)
set -uo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)

passed=()
declare -A opt
for arg; do
    name=${arg%%=*}
    opt[${name#--}]=${arg#*=}
    case $name in --package-dir | --scratch | --version-file) ;; *) passed+=("$arg") ;; esac
done
version=$(head -n 1 "${opt[version-file]}") || exit 1
zip_name=TolveraManager-$version-win32.zip
scratch=${opt[scratch]}
rm -rf "$scratch"
mkdir -p "$scratch/good"
(cd "$scratch/good" && cmake -E tar xf "${opt[package-dir]}/$zip_name") || exit 1

resum() { sha256sum README.txt TolveraManager.exe tolvera_standin.exe >SHA256SUMS; }

# Each runs in a copy of the unzipped package and may set zip_name for the repacked zip, or
# write the version that the build is to have made into version_file.
unchanged() { :; }
changed_after_sums() { printf 'one line more\r\n' >>README.txt; }
program_missing() { rm tolvera_standin.exe; }
extra_file() { echo extra >notes.txt; }
other_version() { zip_name=TolveraManager-0.9.0-win32.zip; }
two_packages() { cp "${opt[package-dir]}/$zip_name" "$case_dir/package/TolveraManager-0.9.0-win32.zip"; }
no_version_resource() { "${opt[strip]}" --remove-section=.rsrc TolveraManager.exe && resum; }
# The same length, so that the file stays whole: Windows 10's line becomes a declaration.
aware_manifest() {
    local line='<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' declared
    declared=$(printf '%-*s' ${#line} '<dpiAware>true/pm</dpiAware>')
    sed -i "s|$line|$declared|" TolveraManager.exe && resum
}
standin_as_manager() { cp tolvera_standin.exe TolveraManager.exe && resum; }
readme_unfilled() { sed -i "1s/.*/TolveraManager @TOLVERA_VERSION@\r/" README.txt && resum; }
sums_short() { sed -i '/README.txt$/d' SHA256SUMS; }
other_commit() {
    echo "${opt[release]}+0000000" >"$version_file"
    zip_name=TolveraManager-${opt[release]}+0000000-win32.zip
}

# case | what check-package.sh must say, each of them (or ok: it must pass)
cases=(
    "unchanged|ok:"
    "changed_after_sums|a checksum in SHA256SUMS does not match"
    "program_missing|the zip holds 'README.txt SHA256SUMS TolveraManager.exe'"
    "extra_file|expected 'README.txt SHA256SUMS TolveraManager.exe tolvera_standin.exe'"
    "other_version|the package folder holds 'TolveraManager-0.9.0-win32.zip'"
    "two_packages|expected $zip_name alone"
    "no_version_resource|TolveraManager.exe has no version resource and no application manifest"
    "aware_manifest|TolveraManager.exe: the manifest is not src/win32/program.manifest|TolveraManager.exe: the manifest declares a DPI awareness"
    "standin_as_manager|TolveraManager.exe: OriginalFilename is 'tolvera_standin.exe'|TolveraManager.exe: imports gdi32.dll, which is not one of the expected|TolveraManager.exe: does not import ddraw.dll|TolveraManager.exe is not the program the tree built"
    "readme_unfilled|README.txt has placeholders left"
    "sums_short|SHA256SUMS lists 'TolveraManager.exe tolvera_standin.exe'"
    "other_commit|version ${opt[release]}+0000000 does not name the checkout|FileVersion is '$version', expected '${opt[release]}+0000000'"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -ra expected <<<"$entry"
    case_name=${expected[0]}
    expected=("${expected[@]:1}")
    case_dir=$scratch/$case_name
    rm -rf "$case_dir"
    mkdir -p "$case_dir/package"
    cp -r "$scratch/good" "$case_dir/files"
    zip_name=TolveraManager-$version-win32.zip
    version_file=$case_dir/version.txt
    cp "${opt[version-file]}" "$version_file"
    cd "$case_dir/files" || exit 1
    if ! $case_name; then
        echo "FAIL: $case_name: could not make the fault"
        failures=$((failures + 1))
        continue
    fi
    cd - >/dev/null || exit 1
    (cd "$case_dir/files" && cmake -E tar cf "$case_dir/package/$zip_name" --format=zip -- *)
    output=$("$here/check-package.sh" "${passed[@]}" --version-file="$version_file" \
        --package-dir="$case_dir/package" --scratch="$case_dir/check" 2>&1)
    status=$?
    missing=()
    for message in "${expected[@]}"; do
        grep -qF -- "$message" <<<"$output" || missing+=("$message")
    done
    if [ "${expected[0]}" = ok: ] && [ "$status" -eq 0 ]; then
        echo "ok: $case_name passes"
    elif [ "${expected[0]}" != ok: ] && [ "$status" -ne 0 ] && [ "${#missing[@]}" -eq 0 ]; then
        echo "ok: $case_name rejected: ${expected[*]}"
    else
        echo "FAIL: $case_name: exit $status; expected ${expected[*]}; the check said:"
        sed 's/^/    /' <<<"$output"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || { echo "package faults: $failures cases not as expected"; exit 1; }
