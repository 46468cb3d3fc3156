"""Hostile X clients for the observer's tests, written with ctypes over
the system's libX11 (no module to install): one that makes, maps and
destroys windows without pause, and one that maps a window whose
_NET_WM_PID names another process."""

import os
import subprocess
import sys

SYSTEM_PYTHON = "/usr/bin/python3"

CLIENT = r"""
import ctypes, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + \
    [ctypes.c_ulong] * 2
for f in ("XMapWindow", "XDestroyWindow"):
    getattr(x, f).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
if sys.argv[1] == "flood":
    print("flooding", flush=True)
    while True:
        for _ in range(200):
            w = x.XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0)
            x.XMapWindow(d, w)
            x.XDestroyWindow(d, w)
        x.XFlush(d)
else:
    w = x.XCreateSimpleWindow(d, root, 0, 0, 100, 100, 0, 0, 0)
    pid = (ctypes.c_ulong * 1)(int(sys.argv[2]))
    x.XChangeProperty(d, w, x.XInternAtom(d, b"_NET_WM_PID", 0), 6, 32, 0, pid, 1)  # CARDINAL, replace
    x.XMapWindow(d, w)
    x.XFlush(d)
    print("forged", flush=True)
    time.sleep(120)
"""


def start(kind, env, *args):
    """The client kind ("flood" or "forge", with the pid to claim), started
    once it has said it runs."""
    p = subprocess.Popen([SYSTEM_PYTHON, "-c", CLIENT, kind, *map(str, args)], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    p.stdout.readline()
    p.stdout.close()
    return p
