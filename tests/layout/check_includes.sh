#!/bin/bash
# Checks that every folder includes only what it may, so that the system
# stays free of the machines and of the programs around it:
#   terminal/ keyboard/ host/ pc/ (its own files)  no machine folder, ttys/ or linux/
#   pc/model/                                     no ttys/, linux/ or pc/dos/
#   pc/dos/                                       no pc/model/, ttys/ or linux/
#   ttys/                                         no pc/model/, pc/dos/ or linux/
#   link/                                         its own files alone (and standard
#                                                 headers: its DOS compile in the build keeps
#                                                 those to what DOS has)
#   cli/                                          its own files alone (and standard headers)
#   bridge/                                       its own files, link/, ttys/ and cli/ alone
#   ttysvc/                                       not the system nor pc/model/ or linux/
# A bare include ("name.h") must name a file of the including folder, so
# that the include path (which holds pc/model for machine.h) is no way
# around the rules; pc/pc.h alone includes the machine's "machine.h".
#
#   check_includes.sh ROOT      checks the tree at ROOT
#   check_includes.sh --self-test   checks that each rule catches a breach
set -u

# Folders that may include only the folders named here (besides their own
# bare includes); every other quoted path is a breach.
allowed_only_for() {
    case "$1" in
        link) echo "link/" ;;
        cli) echo "cli/" ;;
        bridge) echo "bridge/ link/ ttys/ cli/" ;;
    esac
}

forbidden_for() {
    case "$1" in
        terminal|keyboard|host|pc) echo "pc/model/ pc/dos/ ttys/ linux/ ttysvc/ bridge/ cli/" ;;
        pc/model) echo "ttys/ linux/ pc/dos/ ttysvc/ bridge/ cli/" ;;
        pc/dos) echo "pc/model/ ttys/ linux/ bridge/ cli/" ;;
        ttys) echo "pc/model/ pc/dos/ linux/ bridge/ cli/" ;;
        ttysvc) echo "terminal/ keyboard/ host/ pc/model/ linux/ bridge/ cli/" ;;
    esac
}

check_tree() {
    local root=$1 failures=0 folder file line name prefix
    for folder in terminal keyboard host pc pc/model pc/dos ttys ttysvc link cli bridge; do
        [ -d "$root/$folder" ] || continue
        local depth=(-maxdepth 1)
        [ "$folder" = pc ] || depth=()
        while IFS= read -r file; do
            while IFS= read -r line; do
                name=${line#*\"}
                name=${name%%\"*}
                if [[ $name != */* ]]; then
                    [ -e "$(dirname "$file")/$name" ] && continue
                    [ "${file#"$root"/}" = pc/pc.h ] && [ "$name" = machine.h ] && continue
                    echo "${file#"$root"/}: includes \"$name\", which is not a file of its folder"
                    failures=$((failures + 1))
                    continue
                fi
                local allowed
                allowed=$(allowed_only_for "$folder")
                if [ -n "$allowed" ]; then
                    local fits=0
                    for prefix in $allowed; do
                        [[ $name == "$prefix"* ]] && fits=1
                    done
                    if [ $fits -eq 0 ]; then
                        echo "${file#"$root"/}: includes \"$name\" ($folder/ may include only $allowed)"
                        failures=$((failures + 1))
                    fi
                fi
                for prefix in $(forbidden_for "$folder"); do
                    if [[ $name == "$prefix"* ]]; then
                        echo "${file#"$root"/}: includes \"$name\" ($folder/ may not include $prefix)"
                        failures=$((failures + 1))
                    fi
                done
            done < <(grep -h '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
        done < <(find "$root/$folder" "${depth[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.S' \))
    done
    return $((failures > 0))
}

self_test() {
    local scratch status=0 breach
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' RETURN
    # Each line: the including file, then what it includes.
    while read -r file include; do
        rm -rf "$scratch/tree"
        mkdir -p "$scratch/tree/$(dirname "$file")"
        echo "#include \"$include\"" > "$scratch/tree/$file"
        if check_tree "$scratch/tree" >/dev/null; then
            echo "not caught: $file including $include"
            status=1
        fi
    done <<'CASES'
terminal/console.cpp pc/model/model.h
keyboard/keymap.cpp ttys/pty_tty.h
host/poll.cpp linux/options.h
pc/text_mode.cpp pc/dos/machine.h
pc/model/tty_service.cpp ttys/script_tty.h
pc/model/dos.cpp linux/frontend/key_poster.h
ttys/pty_tty.cpp pc/model/model.h
ttys/script_tty.cpp linux/shell_escape.h
ttys/script_tty.cpp model.h
ttysvc/transient.cpp host/poll.h
ttysvc/resident_service.cpp pc/model/model.h
host/poll.cpp machine.h
link/link.cpp ttys/pty_tty.h
link/frame.cpp pc/pc.h
link/crc16.cpp bridge/log.h
bridge/main.cpp pc/model/model.h
bridge/bridge.cpp linux/options.h
bridge/bridge.cpp terminal/console.h
cli/command_line.cpp linux/options.h
cli/command_line.cpp link/link.h
terminal/console.cpp cli/utf8.h
ttysvc/transient.cpp cli/command_line.h
CASES
    # And a tree that keeps the rules passes.
    rm -rf "$scratch/tree"
    mkdir -p "$scratch/tree/ttys" "$scratch/tree/pc/model" "$scratch/tree/link" "$scratch/tree/bridge"
    echo '#include "pc/tty_backend.h"' > "$scratch/tree/ttys/a.cpp"
    echo '#include "link/frame.h"' > "$scratch/tree/link/a.cpp"
    printf '#include "link/link.h"\n#include "ttys/pty_tty.h"\n#include "bridge/log.h"\n#include "cli/command_line.h"\n' > "$scratch/tree/bridge/a.cpp"
    mkdir -p "$scratch/tree/cli"
    echo '#include "cli/utf8.h"' > "$scratch/tree/cli/a.cpp"
    echo '#include "a.h"' > "$scratch/tree/pc/model/b.cpp"
    touch "$scratch/tree/pc/model/a.h"
    if ! breach=$(check_tree "$scratch/tree"); then
        echo "a clean tree was refused: $breach"
        status=1
    fi
    [ $status -eq 0 ] && echo "every rule catches its breach"
    return $status
}

if [ "${1:-}" = --self-test ]; then
    self_test
else
    check_tree "${1:?usage: check_includes.sh ROOT | --self-test}" && echo "every folder includes only what it may"
fi
