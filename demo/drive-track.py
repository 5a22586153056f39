#!/usr/bin/env python3
"""Track of the demo card's first continuous recording (a minute at 30 frames
per second) and of its hard-braking event recording.

The drive is simulated in steps of 10 ms from a schedule of longitudinal
accelerations and turn rates; speed, heading and position are integrated from
them, so that speeds, G values (lateral = speed x turn rate, longitudinal =
dv/dt) and positions agree. The route is placed so that it ends where the
following hour-long recording starts (Tokyo Station, heading 289 degrees).

Prints {"drive": [...], "event": [...]}: the track points of the continuous
recording (t from 0) and of the event recording (t from the event's start,
8 s into the drive), to be pasted into demo/demo-card.json.
"""
import json, math, random, sys
G = 9.80665
DT = 0.01
T_END = 60.0
BRAKE = 17.8          # the hard braking starts here
END = (35.6812, 139.7671)   # where the next recording (the hour) starts
END_HEADING = 289.0

def accel(t, v):
    """longitudinal m/s^2 as a function of time and speed (m/s)"""
    if t < 6: return 0.6
    if t < BRAKE: return 0.0
    if t < BRAKE + 4:
        # hard brake: ramp in 0.25 s to -6.4, hold until 8 km/h, ramp out
        s = t - BRAKE
        if v > 12 / 3.6:
            return -6.4 * min(1.0, s / 0.25)
        return 0.0
    if t < 23: return 0.0
    if t < 31: return 0.9
    if t < 36: return 0.0
    if t < 39: return -1.0
    if t < 45: return 0.0
    if t < 50: return 0.5
    if t < 57.5: return -1.2 if v > 0 else 0.0
    return 0.0

def yaw(t):   # deg/s, clockwise positive
    if 8 <= t < 13: return 3.0
    if 39 <= t < 45: return -10.0
    return 0.0

# Simulate.
v = 30 / 3.6
heading = 0.0
rows = []
a_prev = 0.0
t = 0.0
x = y = 0.0   # metres east, north (relative)
brakeOut = None
while t <= T_END + 1e-9:
    a = accel(t, v)
    # smooth the ramp out of the brake
    if brakeOut is None and BRAKE <= t < BRAKE + 4 and a == 0.0 and a_prev < -1:
        brakeOut = t
    if brakeOut is not None and t - brakeOut < 0.3 and a == 0.0:
        a = -6.4 * (1 - (t - brakeOut) / 0.3) if v > 0.5 else 0.0
    w = yaw(t)
    lat_acc = v * math.radians(w)
    rows.append((t, x, y, v, heading, a, lat_acc))
    v = max(0.0, v + a * DT)
    heading += w * DT
    hr = math.radians(heading)
    x += v * math.sin(hr) * DT
    y += v * math.cos(hr) * DT
    a_prev = a
    t = round(t + DT, 6)

# heading so that the last heading is END_HEADING; position so that the last point is END
h_off = END_HEADING - rows[-1][4]
# rotate positions by h_off
def rot(px, py, deg):
    r = math.radians(deg)
    # heading rotation clockwise: east/north vector rotates clockwise
    return (px * math.cos(r) + py * math.sin(r), -px * math.sin(r) + py * math.cos(r))
ex, ey = rot(rows[-1][1], rows[-1][2], h_off)
m_lat = 111320.0
m_lon = 111320.0 * math.cos(math.radians(END[0]))
random.seed(7)
def point(r, t0=0.0):
    t, px, py, v, hd, a, la = r
    qx, qy = rot(px, py, h_off)
    lat = END[0] + (qy - ey) / m_lat
    lon = END[1] + (qx - ex) / m_lon
    bump = 0 if v < 0.3 else random.randint(-12, 12)
    return {"t": round(t - t0, 2), "lat": round(lat, 6), "lon": round(lon, 6), "height": round(28 + 2 * t / 60, 1),
            "speed": round(v * 3.6, 1), "heading": round((hd + h_off) % 360, 2),
            "acc": [round(la / G * 1000), round(a / G * 1000), 1000 + bump]}

def sample_times(t0, t1):
    ts = []
    t = t0
    while t <= t1 + 1e-9:
        dense = BRAKE - 0.3 <= t <= BRAKE + 2.6
        ts.append(round(t, 2))
        t += 0.05 if dense else 0.5
    return ts

byT = {round(r[0], 2): r for r in rows}
drive = [point(byT[t]) for t in sample_times(0.0, 60.0) if t in byT]
ev0 = BRAKE - 10 + 0.2
event = [point(byT[t], ev0) for t in sample_times(ev0, ev0 + 20) if t in byT]
json.dump({"drive": drive, "event": event}, sys.stdout)
print()
