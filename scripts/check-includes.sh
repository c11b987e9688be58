#!/usr/bin/env bash
# Checks the include rules between Kivo's floors and view folders. Each folder below is one floor and
# includes only itself and the folders named after it ("..." stands for platform, engine, app):
#   platform              nothing
#   engine                platform
#   app/state             platform, engine (no views; app/shell is the only place that builds windows)
#   ui/highlight          platform, engine (no widgets)
#   ui/design             ...
#   ui/attachments        ..., design
#   ui/text               ..., design
#   ui/message/markdown   ..., design, text, highlight
#   ui/message/search     ..., design, text
#   ui/message            ..., design, attachments, text, markdown, search
#   ui/selector, ui/settings   ..., design, attachments (not each other)
#   ui/chat               ..., design, attachments, highlight, markdown, search, message, selector
#   app/shell             anything; nothing else includes the shell
# A subfolder is a folder of its own: ui/message's rows include the Markdown view and find, never the
# other way round. A view folder not named here includes nothing until it is given its place.
# It checks too that only platform/LinkOpener.cpp includes QDesktopServices: every link opens through its
# one rule.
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
  if (path ~ /^ui\/design\//) return "design"
  if (path ~ /^ui\/attachments\//) return "attachments"
  if (path ~ /^ui\/text\//) return "text"
  if (path ~ /^ui\/message\/markdown\//) return "markdown"
  if (path ~ /^ui\/message\/search\//) return "search"
  if (path ~ /^ui\/message\//) return "message"
  if (path ~ /^ui\/chat\//) return "chat"
  if (path ~ /^ui\/selector\//) return "selector"
  if (path ~ /^ui\/settings\//) return "settings"
  if (path ~ /^ui\//) return "ui"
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
  allowed["text"] = "platform engine app design"
  allowed["markdown"] = "platform engine app design text highlight"
  allowed["search"] = "platform engine app design text"
  allowed["message"] = "platform engine app design attachments text markdown search"
  allowed["selector"] = "platform engine app design attachments"
  allowed["settings"] = "platform engine app design attachments"
  allowed["chat"] = "platform engine app design attachments highlight markdown search message selector"
  allowed["shell"] = "platform engine app design attachments text highlight markdown search message selector settings chat"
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
