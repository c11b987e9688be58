#!/usr/bin/env bash
# Checks the include rules between Kivo's floors and view folders:
#   platform      includes nothing above it
#   engine        no app, no ui
#   app/state     no ui, no shell (app/shell is the only place that builds views and windows)
#   app/shell     anything; nothing else includes the shell
#   ui/highlight   platform and engine only (no widgets, no other ui folder)
#   ui/design, ui/attachments   no other ui folder (attachments may use design)
#   ui/message    no chat, settings or selector
#   ui/settings, ui/selector   no chat or message, nor each other
#   ui/chat       no settings
# and that only platform/LinkOpener.cpp includes QDesktopServices: every link opens through its one rule.
# Prints each broken include and exits non-zero when there is one.
#   check-includes.sh SRC_DIR
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
cd "$src"

find . -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | xargs -0 awk '
function folder(path) {
  if (path ~ /^platform\//) return "platform"
  if (path ~ /^engine\//) return "engine"
  if (path ~ /^app\/shell\//) return "shell"
  if (path ~ /^app\/state\//) return "app"
  if (path ~ /^ui\/highlight\//) return "highlight"
  if (path ~ /^ui\/message\//) return "message"
  if (path ~ /^ui\/design\//) return "design"
  if (path ~ /^ui\/attachments\//) return "attachments"
  if (path ~ /^ui\/chat\//) return "chat"
  if (path ~ /^ui\/selector\//) return "selector"
  if (path ~ /^ui\/settings\//) return "settings"
  return "other"
}
BEGIN {
  # Which folders a folder may include, besides its own.
  allowed["platform"] = ""
  allowed["engine"] = "platform"
  allowed["app"] = "platform engine"
  allowed["highlight"] = "platform engine"
  allowed["design"] = "platform engine app"
  allowed["attachments"] = "platform engine app design"
  allowed["message"] = "platform engine app design attachments highlight"
  allowed["selector"] = "platform engine app design attachments"
  allowed["settings"] = "platform engine app design attachments"
  allowed["chat"] = "platform engine app design attachments highlight message selector"
  allowed["shell"] = "platform engine app design attachments highlight message selector settings chat"
  status = 0
}
/^[ \t]*#[ \t]*include[ \t]*<QDesktopServices>/ {
  file = FILENAME; sub(/^\.\//, "", file)
  if (file != "platform/LinkOpener.cpp") {
    print file ": includes QDesktopServices (links open through platform/LinkOpener)"
    status = 1
  }
  next
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  file = FILENAME; sub(/^\.\//, "", file)
  include = $0; sub(/^[^"]*"/, "", include); sub(/".*$/, "", include)
  from = folder(file); to = folder(include)
  if (to == "other" || to == from) next
  if (index(" " allowed[from] " ", " " to " ") == 0) {
    print file ": includes " include " (" from " may not include " to ")"
    status = 1
  }
}
END { exit status }
'
