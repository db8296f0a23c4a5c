#!/bin/sh
# Checks the program's layers, from the bottom: the libraries (framecap, libtvc) and platform/; job/, the
# contract every stage is written against; the stages (recording, conversion, authoring, burning); app/,
# which wires them. A folder may include headers and link targets only from the layers below it, and a
# stage nothing of another stage. Usage: check_layers.sh SOURCE_DIR
set -u
root=${1:?usage: check_layers.sh SOURCE_DIR}
cd "$root" || exit 2

stages="recording conversion authoring burning"
allowed_for() {
    case $1 in
        framecap | libtvc | platform | job) echo "" ;;
        recording | conversion | authoring | burning) echo "job platform framecap libtvc" ;;
    esac
}

# Each project header's folder, by file name; a name held by two folders would make the check guess.
headers=$(find app job platform framecap libtvc $stages -name '*.h' -printf '%f %H\n' | sed 's,/.*,,' | sort)
clashes=$(echo "$headers" | awk '{print $1}' | uniq -d)
if [ -n "$clashes" ]; then
    echo "header names held by more than one folder: $clashes"
    exit 1
fi

failures=0
for folder in framecap libtvc platform job $stages; do
    allowed="$folder $(allowed_for "$folder")"
    includes=$(grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$folder" \
        --include='*.h' --include='*.cpp' --include='*.c' | sed 's/.*"\(.*\)"/\1/' | sort -u)
    for include in $includes; do
        owner=$(echo "$headers" | awk -v name="${include##*/}" '$1 == name {print $2}')
        [ -z "$owner" ] && continue
        case " $allowed " in
            *" $owner "*) ;;
            *)
                echo "$folder/ includes $include from $owner/:"
                grep -rnE "#[[:space:]]*include[[:space:]]+\"([^\"]*/)?${include##*/}\"" "$folder" | sed 's/^/    /'
                failures=$((failures + 1))
                ;;
        esac
    done
    # The targets it links: the app's libraries and the other stages are above or beside it.
    for target in slidora_core slidora_window $(for s in $stages; do [ "$s" != "$folder" ] && echo "slidora_$s"; done); do
        if grep -rqzE "target_link_libraries\([^)]*\b$target\b" --include=CMakeLists.txt "$folder"; then
            echo "$folder/ links $target"
            failures=$((failures + 1))
        fi
    done
done

if [ "$failures" -gt 0 ]; then
    echo "$failures import(s) run up or across the layers"
    exit 1
fi
echo "layers hold: framecap, libtvc, platform < job < $stages < app"
