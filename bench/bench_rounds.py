# What the export benches print of their rounds: each round's pictures per second
# for ours, ffmpeg's chain and ffmpeg's decode alone (timed.py's logs ours.t,
# peer.t, decode.t in the work folder), the CPU time per picture, and the medians.
import os
import statistics


def rounds(work, name, count):
    # Pictures per second and CPU milliseconds per picture, round by round.
    lines = [l.split() for l in open(os.path.join(work, name + ".t"))]
    return [count / float(w) for w, _ in lines], [1000 * float(c) / count for _, c in lines]


def print_rounds(work, pictures, peerPictures):
    """Prints the rounds and the CPU times; returns the medians (ours, peer, decode)."""
    ours, oursCpu = rounds(work, "ours", pictures)
    peer, peerCpu = rounds(work, "peer", peerPictures)
    decode, decodeCpu = rounds(work, "decode", peerPictures)
    for n in range(len(ours)):
        print("round %d: ours %.2f, ffmpeg's chain %.2f, ffmpeg decode only %.2f pictures/s"
              % (n + 1, ours[n], peer[n], decode[n]))
    print("CPU time per picture (medians): ours %.1f ms, ffmpeg's chain %.1f ms, ffmpeg decode only %.1f ms"
          % (statistics.median(oursCpu), statistics.median(peerCpu), statistics.median(decodeCpu)))
    return statistics.median(ours), statistics.median(peer), statistics.median(decode)


def print_ceiling_and_ratio(ours, peer, decode):
    print("ffmpeg decode only (the ceiling): median %.2f pictures/s; ours %.0f%% of it, ffmpeg's chain %.0f%% of it"
          % (decode, 100 * ours / decode, 100 * peer / decode))
    print("ratio ours / ffmpeg: %.2f" % (ours / peer))
