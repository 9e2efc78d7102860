#!/usr/bin/env python3
"""Pre-rendered fonts in a running game, with the font file changed under it.
- A font file in the game's own folder is mapped, a glyph early in the file is drawn, the file is cut
  short (truncate, as an update of the game while it runs would) and a glyph whose data lay past the
  cut is drawn: the game goes on, and the glyph is the one the file held when it was mapped.
- The same font inside a QB8 archive, mapped, drawn and unmapped by a game that then ends normally
  (System.terminate, System.exit): no copy of it is left in the run's own temporary folder.
Usage: prerendered_font_games.py WYFR QB8WRITER"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "base"))
from plugin_games import logged_lines  # noqa: E402

GLYPHS = 300
SIDE = 64
CUT = 600000
FIRST, LAST = 0x4E00, 0x4E00 + GLYPHS - 1

SCRIPT = r"""
var w = new Window();
var l = new Layer(w, null);
l.setImageSize(200, 120);
l.type = 1;
l.font.height = 20;
l.font.mapPrerenderedFont(System.getArgument("-font"));
// the pixels of one character drawn alone, as one number
function drawn(ch) {
    l.fillRect(0, 0, 200, 120, 0);
    l.drawText(10, 10, ch, 0xFFFFFF);
    var sum = 0, lit = 0;
    for (var y = 0; y < 120; y++)
        for (var x = 0; x < 200; x++) {
            var p = l.getMainPixel(x, y) & 0xFFFFFF;
            sum += p % 65521 * (x + 1) * (y + 1) % 65521;
            lit += p != 0;
        }
    return lit + "/" + sum;
}
var cut = System.getArgument("-cut");
if (cut !== void) {
    Debug.message("before " + drawn($FIRST));
    Debug.message("cut " + System.system(cut));
    Debug.message("after " + drawn($LAST));
} else {
    l.drawText(10, 10, $FIRST + $LAST, 0xFFFFFF);
    Debug.message("drawn");
}
l.font.unmapPrerenderedFont();
if (System.getArgument("-end") == "exit")
    System.exit(0);
System.terminate(0);
""".replace("FIRST", str(FIRST)).replace("LAST", str(LAST))


def font_file():
    """Version 1, GLYPHS glyphs of SIDE x SIDE, each coded byte for byte (no runs), all of one picture."""
    picture = bytes((x * y + x) % 65 for y in range(SIDE) for x in range(SIDE))
    codes, records = 36, 36 + GLYPHS * 2
    data = records + GLYPHS * 20
    head = b"NYX pre-rendered font\x1a" + bytes([1, 2]) + struct.pack("<III", GLYPHS, codes, records)
    table = b"".join(struct.pack("<H", FIRST + i) for i in range(GLYPHS))
    recs = b"".join(struct.pack("<IHHhhhhhxx", data + i * len(picture), SIDE, SIDE, 0, 0, SIDE, 0, SIDE)
                    for i in range(GLYPHS))
    return head + table + recs + picture * GLYPHS


def run(wyfr, game, args, temporary):
    data = game + ".data"
    os.makedirs(data, exist_ok=True)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", TMPDIR=temporary)
    done = subprocess.run([wyfr, "-datapath=" + data, "-forcelog=yes"] + args + [game], cwd=game, env=env,
                          capture_output=True, timeout=120)
    return done, logged_lines(data)


def main():
    wyfr, writer = sys.argv[1:3]
    root = tempfile.mkdtemp()
    errors = []
    try:
        font = font_file()
        assert len(font) > 2 * CUT
        temporary = os.path.join(root, "tmp")
        os.mkdir(temporary, 0o700)

        # in the game's folder, cut while mapped
        game = os.path.join(root, "local")
        os.makedirs(game)
        open(os.path.join(game, "startup.vex"), "w").write(SCRIPT)
        open(os.path.join(game, "font.pft"), "wb").write(font)
        done, lines = run(wyfr, game, ["-font=font.pft", "-cut=truncate -s %d font.pft" % CUT], temporary)
        before = [l[len("before "):] for l in lines if l.startswith("before ")]
        after = [l[len("after "):] for l in lines if l.startswith("after ")]
        if done.returncode != 0:
            errors.append("local: exit status %d" % done.returncode)
        if not before or not after or before != after or before[0].startswith("0/"):
            errors.append("local: the glyph past the cut differs from the one before it: %s %s" % (before, after))
        if os.path.getsize(os.path.join(game, "font.pft")) != CUT or "cut 0" not in lines:
            errors.append("local: the font was not cut")

        # inside an archive: no copy left behind
        game = os.path.join(root, "archived")
        os.makedirs(game)
        open(os.path.join(game, "startup.vex"), "w").write(SCRIPT)
        desc = {"out": os.path.join(game, "fonts.qb8"), "members": [{"name": "font.pft", "hex": font.hex()}]}
        subprocess.run([sys.executable, writer, "-"], input=json.dumps(desc), text=True, check=True,
                       stdout=subprocess.DEVNULL)
        for end in ("terminate", "exit"):
            done, lines = run(wyfr, game, ["-font=fonts.qb8>font.pft", "-end=" + end], temporary)
            if done.returncode != 0 or "drawn" not in lines:
                errors.append("archived, %s: exit status %d, %s" % (end, done.returncode, lines[-3:]))
            left = os.listdir(temporary)
            if left:
                errors.append("archived, %s: left in the temporary folder: %s" % (end, left))
                for entry in left:
                    shutil.rmtree(os.path.join(temporary, entry), ignore_errors=True)
        if errors:
            print("\n".join(lines))
            print(done.stderr.decode("utf-8", "replace")[-4000:])
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if errors:
        print("\n".join(errors))
        return 1
    print("prerendered font games: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
