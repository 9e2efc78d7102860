#!/usr/bin/env bash
# A save over an existing file keeps the file's owner and group wherever the saving run may set them:
# root keeps both, a member of the file's group keeps the group; a run that may set neither saves as
# before, the new file its own. A new file is made as any: the mask, a setgid folder's group.
# Other users are numeric ids taken through setpriv (the test runs as root, else it is skipped).
# Usage: save_owner.sh VEXRUN
set -u
vexrun=$1
[ "$(id -u)" = 0 ] || { echo "SKIPPED: not root"; exit 0; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 0755 "$root"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

nobody=65534 member=23451 stranger=23453 group=23452
# run USER GROUPS FOLDER NAME: saves "saved" into FOLDER/NAME as the user (root: 0) with those groups
run() {
  local user=$1 folder=$3 name=$4 groups=--clear-groups
  [ -z "$2" ] || groups=--groups=$2
  printf '["saved"].save("%s");\n' "$name" > "$root/$folder/save.vex"
  chmod 0644 "$root/$folder/save.vex"
  if [ "$user" = 0 ]; then
    (cd "$root/$folder" && umask 022 && "$vexrun" save.vex)
  else
    (cd "$root/$folder" && umask 022 && setpriv --reuid="$user" --regid="$user" "$groups" "$vexrun" save.vex)
  fi > "$root/out" 2>&1 || fail "$user's save into $folder/$name failed: $(cat "$root/out")"
  rm -f "$root/$folder/save.vex"
}
# check FOLDER/NAME OWNER:GROUP MODE
check() {
  local got
  got=$(stat -c '%u:%g %a' "$root/$1")
  [ "$got" = "$2 $3" ] || fail "$1 is $got, not $2 $3"
  [ "$(iconv -f UTF-16 -t UTF-8 "$root/$1" | tr -d '\r\n')" = saved ] || fail "$1 does not hold the save"
}
# folder NAME OWNER:GROUP MODE
folder() { mkdir "$root/$1" && chown "$2" "$root/$1" && chmod "$3" "$root/$1"; }
# target FOLDER/NAME OWNER:GROUP MODE
target() { echo old > "$root/$1" && chown "$2" "$root/$1" && chmod "$3" "$root/$1"; }

# root over a file of another user's: both kept, and its owner reads it still
folder asroot 0:0 0755
target asroot/s.txt $nobody:$group 0640
run 0 "" asroot s.txt
check asroot/s.txt $nobody:$group 640
setpriv --reuid=$nobody --regid=$nobody --clear-groups cat "$root/asroot/s.txt" > /dev/null 2>&1 ||
  fail "the owner cannot read the file root saved over"

# a member of the file's group, in a folder the group shares: the group kept (the owner cannot be)
folder shared 0:$group 0775
target shared/s.txt 0:$group 0660
run $member $group shared s.txt
check shared/s.txt $member:$group 660

# a user who may set neither: the save as before, the file the user's own
folder open 0:0 0777
target open/s.txt 0:$group 0666
run $stranger "" open s.txt
check open/s.txt $stranger:$stranger 666

# new files: the mask, and a setgid folder's group
run $stranger "" open new.txt
check open/new.txt $stranger:$stranger 644
folder setgid 0:$group 2777
run $stranger "" setgid new.txt
check setgid/new.txt $stranger:$group 644

[ "$fails" = 0 ] && echo "save owner: all passed"
exit "$fails"
