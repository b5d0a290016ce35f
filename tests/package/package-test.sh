#!/usr/bin/env bash
# Checks the Debian package named by PARDOVA_TEST_DEB (scripts/package.sh makes it), one check a
# call:
#
#   package-test.sh file_list | runpath | stripped | init_db | user_data | start_wizard | start_logon | lintian
#
# Without PARDOVA_TEST_DEB the check is skipped (exit status 77), unless PARDOVA_REQUIRE_DEB=1,
# when that is a failure. Each check unpacks the package with dpkg -x into a folder of its own,
# removed afterwards, and runs the unpacked programs from there: the package's program folder is
# <root>/usr/lib/pardova, marked as installed, so a run must keep its data out of it.
set -uo pipefail

check=${1:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    if [ "${PARDOVA_REQUIRE_DEB:-0}" = 1 ]; then fail "$* (PARDOVA_REQUIRE_DEB=1)"; fi
    echo "SKIP: $*"
    exit 77
}

deb=${PARDOVA_TEST_DEB:-}
[ -n "$deb" ] || skip "PARDOVA_TEST_DEB names no package"
[ -f "$deb" ] || fail "the package $deb does not exist"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/pardova-package-XXXXXX") || fail "no temporary folder"
program_pid=
cleanup() {
    if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
root=$tmp/root
lib=$root/usr/lib/pardova
dpkg -x "$deb" "$root" || fail "dpkg -x cannot unpack $deb"

# Every file below the unpacked tree, for comparing before and after a run.
tree_listing() { (cd "$root" && find . | LC_ALL=C sort); }

# Runs a command of the package with a home of its own; the rest of the environment as given.
run_with_home() { HOME=$tmp/home "$@"; }

check_file_list() {
    local listing paths missing=() unwanted
    listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c cannot list $deb"
    paths=$(awk '{print $6}' <<<"$listing")
    local expected=(
        ./usr/lib/pardova/Pardova ./usr/lib/pardova/pardova-admin ./usr/lib/pardova/pardova-cardsim
        ./usr/lib/pardova/pardova-encoder-sim ./usr/lib/pardova/pardova-pms
        ./usr/lib/pardova/libTarvik.so ./usr/lib/pardova/libVelmor.so ./usr/lib/pardova/libPrint.so
        ./usr/lib/pardova/Dll/1033/libMestral.so ./usr/lib/pardova/Dll/2052/libMestral.so
        ./usr/lib/pardova/db/Compnt.json ./usr/lib/pardova/db/Dial.json
        ./usr/lib/pardova/INSTALLED
        ./usr/bin/pardova ./usr/bin/pardova-admin
        ./usr/share/applications/pardova.desktop
        ./usr/share/man/man1/pardova.1.gz ./usr/share/man/man1/pardova-admin.1.gz
        ./usr/share/man/man1/pardova-cardsim.1.gz ./usr/share/man/man1/pardova-encoder-sim.1.gz
        ./usr/share/man/man8/pardova-pms.8.gz
        ./usr/share/doc/pardova/copyright ./usr/share/doc/pardova/changelog.gz
        ./lib/udev/rules.d/60-pardova-encoders.rules ./lib/systemd/system/pardova-pms.service
    )
    local size
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/pardova.png")
    done
    # Every shipped data file of the sources, at the same place in the program folder.
    local file
    while IFS= read -r file; do
        expected+=("./usr/lib/pardova/${file#./}")
    done < <(cd "$source_dir/data" && find . -type f ! -name .gitkeep)
    for file in "${expected[@]}"; do
        grep -qxF -- "$file" <<<"$paths" || missing+=("$file")
    done
    [ ${#missing[@]} -eq 0 ] || fail "missing from the package: ${missing[*]}"

    # Nothing a run or the test build leaves in build/bin.
    unwanted=$(grep -E '/(pardova-vcard|pardova-pms-sim|lock\.db|Language\.db|Pardova\.ini|Pardova\.secret|\.gitkeep)$|/usr/lib/pardova/(sim|logs)/|/test_' <<<"$paths")
    [ -z "$unwanted" ] || fail "the package holds what it must not: $unwanted"

    # The commands are relative links into the program folder.
    grep -qE '^l.* \./usr/bin/pardova -> \.\./lib/pardova/Pardova$' <<<"$listing" ||
        fail "/usr/bin/pardova is not a link to ../lib/pardova/Pardova"
    grep -qE '^l.* \./usr/bin/pardova-admin -> \.\./lib/pardova/pardova-admin$' <<<"$listing" ||
        fail "/usr/bin/pardova-admin is not a link to ../lib/pardova/pardova-admin"

    # Each icon has the size of its folder.
    for size in 16 22 24 32 48 64 128 256; do
        file=$root/usr/share/icons/hicolor/${size}x${size}/apps/pardova.png
        command file -b "$file" | grep -q "^PNG image data, $size x $size," ||
            fail "$file is not a PNG of $size x $size: $(command file -b "$file")"
    done
    echo "file_list: ${#expected[@]} files in place"
}

check_runpath() {
    local f runpath resolved
    for f in Pardova pardova-admin pardova-pms libTarvik.so libVelmor.so libPrint.so; do
        runpath=$(readelf -d "$lib/$f" | sed -n 's/.*(RUNPATH).*Library runpath: \[\(.*\)\]$/\1/p')
        # shellcheck disable=SC2016 # the text $ORIGIN itself
        [ "$runpath" = '$ORIGIN' ] || fail "$f: RUNPATH is '$runpath', not \$ORIGIN"
    done
    resolved=$(ldd "$lib/Pardova") || fail "ldd cannot read Pardova"
    if grep -q "not found" <<<"$resolved"; then fail "Pardova lacks libraries: $(grep 'not found' <<<"$resolved")"; fi
    for f in libTarvik.so libVelmor.so libPrint.so; do
        grep -qE "^\s*$f => $lib/$f " <<<"$resolved" ||
            fail "Pardova does not take $f from the unpacked program folder: $(grep "$f" <<<"$resolved")"
    done
    echo "runpath: \$ORIGIN, the private libraries from $lib"
}

check_stripped() {
    local f unstripped=()
    while IFS= read -r f; do
        # An ELF file keeps no symbol table and no debugging sections.
        if readelf -S "$f" 2>/dev/null | grep -qE '\] \.(symtab|debug_[a-z]+) '; then unstripped+=("${f#"$root"}"); fi
    done < <(find "$root" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF"' _ {} \; -print)
    [ ${#unstripped[@]} -eq 0 ] || fail "not stripped: ${unstripped[*]}"
    echo "stripped: every ELF file"
}

check_init_db() {
    local before after out
    before=$(tree_listing)
    run_with_home "$lib/pardova-admin" --home "$tmp/data" init-db || fail "pardova-admin init-db failed"
    [ -f "$tmp/data/db/lock.db" ] || fail "init-db made no $tmp/data/db/lock.db"
    out=$(run_with_home "$lib/pardova-admin" --home "$tmp/data" check-db) || fail "pardova-admin check-db failed"
    # The seed operator SYSTEM is the operator table's one row.
    python3 -c 'import json, sys
tables = json.loads(sys.argv[1])["tables"]
sys.exit(0 if tables.get("operator") == 1 else 1)' "$out" ||
        fail "check-db does not show the operator table with its seed operator: $out"
    after=$(tree_listing)
    [ "$before" = "$after" ] || fail "the run wrote into the unpacked package: $(diff <(echo "$before") <(echo "$after"))"
    echo "init_db: $out"
}

check_user_data() {
    # No --home, no PARDOVA_HOME: the installed program keeps each user's data in the user's home.
    local before after
    before=$(tree_listing)
    (unset PARDOVA_HOME XDG_DATA_HOME && run_with_home "$lib/pardova-admin" init-db) ||
        fail "pardova-admin init-db failed without --home"
    [ -f "$tmp/home/.local/share/pardova/db/lock.db" ] ||
        fail "the database is not in ~/.local/share/pardova: $(cd "$tmp" && find home -type f)"
    after=$(tree_listing)
    [ "$before" = "$after" ] || fail "the run wrote into the unpacked package: $(diff <(echo "$before") <(echo "$after"))"
    echo "user_data: ~/.local/share/pardova/db/lock.db"
}

# Starts the unpacked program on a virtual X display and waits until a top-level window with
# exactly the title $1 shows; then ends the program.
start_until_window() {
    local title=$1
    command -v xvfb-run >/dev/null || fail "xvfb-run is not installed"
    command -v xwininfo >/dev/null || fail "xwininfo is not installed (x11-utils)"
    mkdir -p "$tmp/home"
    cat >"$tmp/inner.sh" <<'INNER'
#!/usr/bin/env bash
# On the virtual display: the program in the background, its windows polled a few times a second.
lib=$1 title=$2 log=$3
"$lib/Pardova" >"$log" 2>&1 &
pid=$!
deadline=$((SECONDS + 60))
while :; do
    # Top-level windows are the root's children: the first level of the tree, five spaces in. Qt
    # names a window on X11 by its title and the application's display name: "Log on — Hotel
    # lock system"; the title itself must match whole.
    windows=$(xwininfo -root -tree 2>/dev/null | grep -E '^     0x[0-9a-f]+ "')
    if grep -qF -e "\"$title\": " -e "\"$title — " <<<"$windows"; then
        echo "the window \"$title\" shows"
        kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
        exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "the program ended (status $?) before the window \"$title\" showed; its output:" >&2
        cat "$log" >&2
        exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
        echo "no window \"$title\" within 60 s; the top-level windows:" >&2
        echo "$windows" >&2
        echo "the program's output:" >&2
        cat "$log" >&2
        kill -KILL "$pid" 2>/dev/null
        exit 1
    fi
    sleep 0.2
done
INNER
    HOME=$tmp/home PARDOVA_HOME=$tmp/data LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24" bash "$tmp/inner.sh" "$lib" "$title" "$tmp/program.log" ||
        fail "the program did not show \"$title\""
}

check_start_wizard() {
    # An empty data folder: the first start opens the set-up wizard.
    mkdir -p "$tmp/data"
    start_until_window "Pardova set-up"
}

check_start_logon() {
    # A data folder with settings and a database: the logon window.
    mkdir -p "$tmp/data"
    printf '[SystemInfo]\nLanguageID=1033\n' >"$tmp/data/Pardova.ini"
    run_with_home "$lib/pardova-admin" --home "$tmp/data" init-db || fail "pardova-admin init-db failed"
    start_until_window "Log on"
}

check_lintian() {
    command -v lintian >/dev/null || skip "lintian is not installed"
    lintian --fail-on error "$deb" || fail "lintian reports errors"
    echo "lintian: no errors"
}

case "$check" in
    file_list | runpath | stripped | init_db | user_data | start_wizard | start_logon | lintian) "check_$check" ;;
    *) fail "unknown check '$check'" ;;
esac
