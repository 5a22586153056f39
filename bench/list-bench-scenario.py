#!/usr/bin/env python3
"""Writes a corvid-mkcard scenario with many recordings: C continuous, E event
(each with one trigger) and H history recordings, on the 8 GB card layout."""
import json
import sys

def video(kind, i, base_hour):
    t = base_hour * 3600 + i * 10
    return {
        "kind": kind,
        "start": "2024-05-%02d %02d:%02d:%02d" % (1 + t // 86400, t // 3600 % 24, t // 60 % 60, t % 60),
        "segments": [2, 2] if i % 5 == 0 else [3],
        "rate": 1, "keyInterval": 1, "pictureCycle": 1, "resolution": 1, "sound": False,
        **({"events": [{"segment": 0, "record": 0, "at": 1, "trigger": 1 << (i % 5)}]} if kind == 2 else {}),
    }

def main():
    c, e, h = (int(a) for a in sys.argv[1:4]) if len(sys.argv) >= 4 else (600, 600, 200)
    hist = []
    for i in range(h):
        t = i * 120
        hist.append({"start": "2024-06-%02d %02d:%02d:%02d" % (1 + t // 86400, t // 3600 % 24, t // 60 % 60, t % 60),
                     "records": 30})
    scenario = {
        "comment": "list benchmark card",
        "cardId": "BENCH-CARD", "deviceId": "K22-BENCH",
        "header": {"historyInterval": 0},
        "continuous": {"recordings": [video(1, i, 0) for i in range(c)]},
        "event": {"recordings": [video(2, i, 3) for i in range(e)]},
        "history": {"recordings": hist},
    }
    json.dump(scenario, sys.stdout, indent=1)

main()
