#!/usr/bin/python3
"""saved_state.py CFG SAVED.json LOADED.json: the saved configuration holds
the dumped chain at its four levels, and a fresh start's chain is at rest
while the loaded one is not (the last load was through the link)."""
import json, struct, sys
data = open(sys.argv[1], "rb").read()
saved, loaded = (json.load(open(name)) for name in sys.argv[2:])
levels = {"ChainPrev2": 59, "ChainPrev": 739, "ChainCur": 1419, "ChainNew": 2099}
ok = len(data) == 2810 and data[:3] == b"\x0b\x0b\x0b" and any(saved["ChainNew"])
ok = ok and all(list(struct.unpack_from("<133i", data, at)) == saved[name]
                for name, at in levels.items())
sys.exit(0 if ok and any(loaded["ChainCur"]) else 1)
