#!/usr/bin/env bash
# The media framework's and the card file manager's part of a simulated board:
# the control folder through which tests inject events and faults.
#   board-layout.d/mediasim.sh FOLDER [BUILD/bin]
set -euo pipefail
folder="$1"
. "$(dirname "$0")/nodes.bash"
lay_root "$folder"
lay_dir mediasim/control
