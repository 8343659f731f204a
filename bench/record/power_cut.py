#!/usr/bin/env python3
"""Seconds of each channel a power cut costs while recording.

The recording's file system is an ext4 image on a loop device. A recording process records
every channel of a virtual board onto it; at a random moment the image's backing file is
copied (what the disk had received: the loop device writes into the backing file as a disk
would take the writes), then the recorder is killed. The copy is mounted (its journal replayed),
repaired as a restart repairs a drive, and each channel's last recorded instant is set against
the instant of the copy.

Needs root (losetup, mount) and the built programs:
  power_cut.py <build/bin> [cuts=10] [channels=16]
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def attach(image, mount_point):
    device = run("losetup", "-f", "--show", image)
    run("mount", device, mount_point)
    return device


def detach(device, mount_point):
    run("umount", mount_point)
    run("losetup", "-d", device)


def record_files(folder):
    found = []
    for root, _, names in os.walk(os.path.join(folder, "C")):
        found += [os.path.join(root, n) for n in names if n.endswith(".avi")]
    return found


def one_cut(binaries, work, channels):
    image = os.path.join(work, "disk.img")
    copy = os.path.join(work, "copy.img")
    mounted = os.path.join(work, "disk")
    probed = os.path.join(work, "copy")
    for folder in (mounted, probed):
        os.makedirs(folder, exist_ok=True)
    with open(image, "wb") as f:
        f.truncate(512 << 20)
    run("mkfs.ext4", "-q", "-F", image)
    device = attach(image, mounted)
    os.makedirs(os.path.join(mounted, "C"))
    child = subprocess.Popen([os.path.join(binaries, "recording_child"), mounted, str(channels)])
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            files = record_files(mounted)
            if len(files) >= channels and all(os.path.getsize(f) > 8192 for f in files):
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("the recorder wrote no files")
        time.sleep(random.uniform(3, 8))
        cut = time.time()
        run("cp", "--sparse=always", image, copy)
        copied = time.time() - cut
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
        detach(device, mounted)
    device = attach(copy, probed)
    try:
        lines = run(os.path.join(binaries, "dvr_power_cut_probe"), probed).splitlines()
    finally:
        detach(device, probed)
        os.remove(copy)
        os.remove(image)
    last = {int(c): int(ms) for c, ms in (line.split() for line in lines)}
    lost = [cut - last[c] / 1000.0 if c in last else float("inf") for c in range(1, channels + 1)]
    return lost, copied


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binaries = sys.argv[1]
    cuts = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    channels = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    worst = []
    with tempfile.TemporaryDirectory(prefix="power_cut_") as work:
        for n in range(cuts):
            lost, copied = one_cut(binaries, work, channels)
            worst.append(max(lost))
            print(f"cut {n + 1}: seconds lost per channel {min(lost):.2f} to {max(lost):.2f} "
                  f"(mean {sum(lost) / len(lost):.2f}); the copy took {copied:.2f} s", flush=True)
    over = sum(1 for w in worst if w > 1.0)
    print(f"{cuts} cuts of {channels} channels: the worst channel lost {min(worst):.2f} to {max(worst):.2f} s, "
          f"{over} of {cuts} cuts over 1 s")


if __name__ == "__main__":
    main()
