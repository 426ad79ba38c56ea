# The layout's way of making folders and files in a board folder: sourced by
# board-layout.sh and by each part, never run as a part itself. Whatever
# stands where the layout puts a folder or a file and is not what the layout
# makes there is removed and the folder or file made in its place: a link (a
# serial port still linked to a host terminal that has gone, say), a FIFO, a
# socket or a device node (opening one for a write would block or reach a
# device), or a second name of a file (a hard link: writing it would change
# the file outside). The layout never writes through any of them. Paths are
# relative to the board folder named with lay_root.

# The board folder the helpers lay out; made when missing. Its own path may
# pass through links (it is where the person put the board).
lay_root() {
  mkdir -p -- "$1"
  lay_board=$(cd -- "$1" && pwd -P)
}

# Ends the layout at a path that is not plainly inside the board. (The
# helpers end it on any failure: they also run where set -e does not hold.)
lay_check() {
  case "/$1/" in
    //|*/../*|*/./*|*//*) echo "board-layout: '$1' is not a path inside the board" >&2; exit 1 ;;
  esac
}

# True when what stands at the host path is a link, a FIFO, a socket or a
# device node: neither a folder nor a file.
lay_special() {
  [ -L "$1" ] || { [ -e "$1" ] && [ ! -d "$1" ] && [ ! -f "$1" ]; }
}

# True when what stands at the host path is none of the layout's own: a
# special one, or a file with another name (a hard link). Nothing there, a
# folder and a file of one name are the layout's own. (lay_copy asks find the
# same of a whole folder.)
lay_stranger() {
  lay_special "$1" && return 0
  [ -f "$1" ] && [ "$(stat -c %h -- "$1")" -gt 1 ]
}

# Makes each folder, and each folder above it inside the board, a real folder.
# A file standing there is refused (it may hold what a person put there).
lay_dir() {
  local rel part path parts
  for rel in "$@"; do
    lay_check "$rel"
    path=$lay_board
    IFS=/ read -ra parts <<<"$rel"
    for part in "${parts[@]}"; do
      path+=/$part
      if lay_special "$path"; then rm -f -- "$path" || exit 1; fi
      if [ -e "$path" ] && [ ! -d "$path" ]; then
        echo "board-layout: $path stands where the board has a folder" >&2
        exit 1
      fi
      if [ ! -d "$path" ]; then mkdir -- "$path" || exit 1; fi
    done
  done
}

# True when the file must be laid out: it is missing, or what stood there was
# not the layout's own (removed now). Its folder is made a real folder first;
# a folder standing where the file goes is refused.
lay_missing() {
  lay_check "$1"
  local path=$lay_board/$1
  case "$1" in */*) lay_dir "${1%/*}" ;; esac
  if lay_stranger "$path"; then rm -f -- "$path" || exit 1; fi
  if [ -d "$path" ]; then
    echo "board-layout: $path is a folder where the board has a file" >&2
    exit 1
  fi
  [ ! -e "$path" ]
}

# Lays a file out when it is missing: with TEXT, or with standard input when
# no TEXT is given. A file that is there is kept.
lay_file() {
  local path=$lay_board/$1
  lay_missing "$1" || return 0
  # No clobbering: a file that appeared meanwhile is not opened.
  local -
  set -C
  if [ $# -ge 2 ]; then printf '%s' "$2" >"$path"; else cat >"$path"; fi
}

# Copies the files of the host folder SRC (those named PATTERN, default all)
# into the board folder REL, over older copies (a kept board's copies of an
# unchanged build stay as they are); whatever is not the layout's own in the
# way of a file or folder of SRC is replaced.
lay_copy() {
  local src=$1 rel=$2 pattern=${3:-*} dest=$lay_board/$2 entry
  lay_dir "$rel"
  while IFS= read -r -d '' entry; do
    entry=${entry#./}
    if [ -d "$src/$entry" ] || { [ -e "$src/$entry" ] && [[ ${entry##*/} == $pattern ]]; }; then
      rm -f -- "$dest/$entry"
    fi
  done < <(cd -- "$dest" && find . \( -type l -o \( ! -type d ! -type f \) -o \( -type f -links +1 \) \) -print0)
  (cd -- "$src" && find . -type f -name "$pattern" -exec cp --parents -f -u -t "$dest" {} +)
}
