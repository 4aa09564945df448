"""Checks an ENiGMA½ menu entry for the door, as hjson-cli -j gives it as JSON
on standard input, against what ENiGMA½ requires: a menu for the
abracadabra module whose config has the strings `name` and `cmd` (asserted
by its core/abracadabra.js), an `args` array of strings, an `io` of stdio
or socket and a drop file type it knows; and, with --submit, a menu item
whose action goes to that menu. Prints the menu's cmd, cwd and args, one a
line, for the test to run the door with them."""
import json
import sys


def fail(why):
    print(why, file=sys.stderr)
    sys.exit(1)


entry = json.load(sys.stdin)
if sys.argv[1:] == ["--submit"]:
    if not isinstance(entry.get("value"), dict) or not entry["value"].get("command"):
        fail("the menu item has no value.command")
    if entry.get("action") != "@menu:doorVorrel":
        fail("the menu item's action is %r, not @menu:doorVorrel" % entry.get("action"))
    sys.exit(0)

if list(entry) != ["doorVorrel"]:
    fail("expected one menu, doorVorrel, not %r" % list(entry))
menu = entry["doorVorrel"]
if menu.get("module") != "abracadabra":
    fail("module is %r" % menu.get("module"))
config = menu.get("config")
if not isinstance(config, dict):
    fail("no config block")
for required in ("name", "cmd"):
    if not isinstance(config.get(required), str) or not config[required]:
        fail("Config '%s' is required" % required)
args = config.get("args", [])
if not isinstance(args, list) or not all(isinstance(a, str) for a in args):
    fail("args must be an array of strings: %r" % args)
if config.get("io", "stdio") not in ("stdio", "socket"):
    fail("io is %r" % config.get("io"))
if config.get("dropFileType", "none") not in ("none", "DOOR", "DOOR32", "DORINFO"):
    fail("dropFileType is %r" % config.get("dropFileType"))
print(config["cmd"])
print(config.get("cwd", ""))
for a in args:
    print(a)
