#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/. Run again after a
change of an input layout; the fuzzers' own finds are added beside these by hand."""
import json
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


summary = {"save_id": 7, "date_created": "2024-08-01T12:00:00", "created_on_build": 2403,
           "ingame_date": "2026-03-05", "game_time_seconds": 5400, "version": "24.3.1+abc123",
           "humans": [{"club": "Wrexham"}], "club_colors": {"primary": "#C8102E"}}

# config.json
write("config_file", "defaults", json.dumps({"games_dir": None, "sync_personal": True,
      "contribute_anonymous": False, "auto_sync": False, "consent_shown": False,
      "start_with_windows": False, "close_to_tray": True}, indent=2))
write("config_file", "array", '[null, false]')
write("config_file", "unknown_nested", '{"x": {"y": [1, {"z": null}]}, "auto_sync": true, '
      '"games_dir": "C:\\\\Users\\\\ana\\\\games"}')
write("config_file", "repeated", '{"auto_sync": true, "auto_sync": false}')
write("config_file", "trailing", '{} x')
write("config_file", "wrong_type", '{"auto_sync": "yes"}')

# cache.json
write("cache_file", "empty", '{\n  "files": {}\n}')
write("cache_file", "entries", json.dumps({"files": {
    "/home/ana/games/Career.fm": {"size": 30000000, "mtime": 1760000000, "summary": summary,
                                  "synced_mtime": 1760000000, "error": None},
    "/home/ana/games/Other.fm": [12, 34, None, None, "Unsupported or damaged save"],
    "/home/ana/games/Null.fm": {"size": 1, "mtime": 2, "summary": None, "note": "x"}}}, indent=2))
write("cache_file", "array_top", '[{"/a.fm": {"size": 0, "mtime": 0}}]')
write("cache_file", "bad_synced", '{"files": {"/a.fm": {"size": 0, "mtime": 0, "synced_mtime": 1.5}}}')
write("cache_file", "summary_numbers", '{"files": {"/a.fm": {"size": 0, "mtime": 0, "summary": '
      '[1.5, -0.0, 1e300, -9223372036854775808, 18446744073709551615, "\\u00e9\\ud83d\\ude00"]}}}')

# reply bodies
me = {"username": "ana", "profile_url": "http://127.0.0.1:8080/u/ana", "email_verified": False}
saves = [{"save_id": 7, "date_created": "2024-08-01T12:00:00", "created_on_build": 2403,
          "checkpoints": [["2026-03-05", 5400], ["2026-04-01", 9000], [1, "x"], []]},
         {"save_id": "8", "checkpoints": {}}, 5, None]
for target in ("json_read",):
    write(target, "me", json.dumps(me))
    write(target, "saves", json.dumps(saves))
    write(target, "numbers", '[2.5, 10.0, 1e3, -1, "10", 0, 18446744073709551615, '
          '18446744073709551616, true, false, null]')
    write(target, "deep", '[' * 256 + ']' * 256)
    write(target, "too_deep", '[' * 257 + ']' * 257)
    write(target, "escapes", '{"a\\u0000b": "\\ud83d\\ude00", "status": "ok"}')
    write(target, "not_json", '<html>500</html>')
write("account_reply", "me", json.dumps(me))
write("account_reply", "verified", json.dumps({"username": "bo", "email_verified": True}))
write("account_reply", "odd_types", json.dumps({"username": 5, "email_verified": "false"}))
write("saves_reply", "saves", json.dumps(saves))
write("saves_reply", "empty", "[]")
write("saves_reply", "object", json.dumps({"careers": saves}))


def parse_input(status, size, tail, body, retry=None):
    head = struct.pack("<HQQ", status, size, tail)
    head += b"\x01" + retry.encode() + b"\x00" if retry is not None else b"\x00"
    return head + (body if isinstance(body, bytes) else json.dumps(body).encode())


MB = 1024 * 1024
write("parse_reply", "ok", parse_input(200, 30 * MB, 65536, {"status": "ok", "result": summary,
      "stored": {"personal": {"stored": True, "unchanged": False}}}))
write("parse_reply", "need_tail", parse_input(200, 30 * MB, 65536, {"status": "need_tail",
      "tail_bytes": 262144}))
write("parse_reply", "need_tail_default", parse_input(200, 1000, 65536, {"status": "need_tail"}))
write("parse_reply", "need_ranges", parse_input(200, 30 * MB, 65536, {"status": "need_ranges",
      "ranges": [[100, 200], [0, 10], [5, 5], [9, 3], ["a", 1], [1]]}))
write("parse_reply", "range_past_end", parse_input(200, 1000, 65536, {"status": "need_ranges",
      "ranges": [[900, 1001]]}))
write("parse_reply", "too_much", parse_input(200, 1 << 40, 65536, {"status": "need_ranges",
      "ranges": [[0, 1 << 39]]}))
write("parse_reply", "rate_limited", parse_input(429, 1000, 65536, {"error": "slow"}, "+7"))
write("parse_reply", "unverified", parse_input(403, 1000, 65536, {"error": "email_not_verified"}))
write("parse_reply", "server", parse_input(500, 1000, 65536, b"<html>"))
write("parse_reply", "odd_status", parse_input(200, 1000, 65536, {"status": "OK"}))

for name, text in {"plus": b"\x01+7", "suffix": b"\x01" + b"7s", "absent": b"\x00",
                   "max": b"\x01" + b"18446744073709551615",
                   "over": b"\x01" + b"18446744073709551616", "zeros": b"\x01" + b"+000120",
                   "sign_only": b"\x01+", "date": b"\x01Wed, 21 Oct 2015 07:28:00 GMT"}.items():
    write("retry_after", name, text)

# The clock (8 bytes, little end first), then the value.
clock = (784111177).to_bytes(8, "little")
for name, text in {"fixdate": b"Sun, 06 Nov 1994 08:49:37 GMT", "rfc850": b"Sunday, 06-Nov-94 08:49:37 GMT",
                   "asctime": b"Sun Nov  6 08:49:37 1994", "leap": b"Tue, 29 Feb 2028 00:00:00 GMT",
                   "seconds": b"120", "past": b"Thu, 01 Jan 1970 00:00:00 GMT"}.items():
    write("http_date", name, clock + text)

for name, pair in {"equal": "0.1.2\x000.1.2", "longer": "0.1.2.0\x000.1.2",
                   "odd": " v1.2 \x001..2", "beta": "2.0-beta\x00+3.+4",
                   "big": "4294967295.4294967296\x00\x00", "empty": "\x00"}.items():
    write("version", name, pair)

start = {"device_code": "d" * 32, "user_code": "BCDF-GHJK", "verification_uri_complete":
         "http://127.0.0.1:8080/device?code=BCDF-GHJK", "interval": 3600, "expires_in": 10 ** 19}
write("device_replies", "start", struct.pack("<H", 200) + json.dumps(start).encode())
write("device_replies", "start_partial", struct.pack("<H", 200) + b'{"device_code": "x"}')
write("device_replies", "token", struct.pack("<H", 200) + b'{"token": "kst_abc"}')
write("device_replies", "empty_token", struct.pack("<H", 200) + b'{"token": ""}')
write("device_replies", "pending", struct.pack("<H", 202) + b'{"status": "authorization_pending"}')
write("device_replies", "slow", struct.pack("<H", 429) + b'')
write("device_replies", "gone", struct.pack("<H", 410) + b'{"error": "expired_or_denied"}')

latest = {"version": "0.2.0", "page": "https://kestrow.example/releases/0.2.0",
          "windows": {"url": "https://kestrow.example/downloads/Kestrow-Setup-0.2.0.exe",
                      "sha256": "ABCDEF" + "0" * 58}}
write("update_reply", "newer", b"\x01" + json.dumps(latest).encode())
write("update_reply", "same", b"\x01" + b'{"version": "0.1.2"}')
write("update_reply", "escape", b"\x01" + json.dumps({"version": "9/../../x", "windows": {
      "url": "https://kestrow.example@evil.example/x.exe", "sha256": "AA"}}).encode())
write("update_reply", "no_installer", b"\x00" + json.dumps(latest).encode())
write("update_reply", "number", b"\x01" + b'{"version": 1}')


def row_input(now, mtime, size, left, width, name, body):
    return struct.pack("<QQQhH", now, mtime, size, left, width) + name.encode() + b"\x00" + body


write("career_format", "summary", row_input(1760003600, 1760000000, 13000000, 0, 900,
      "/home/ana/games/Career.fm", json.dumps(summary).encode()))
write("career_format", "future", row_input(10, 1 << 63, 0, -40, 10, "x", b'{"humans": []}'))
write("career_format", "odd", row_input((1 << 64) - 1, 0, (1 << 64) - 1, 32767, 65535, "",
      json.dumps({"ingame_date": "2026-13-01", "game_time_seconds": 1799, "version": "+x",
                  "humans": [{"club": ""}], "club_colors": {"primary": "##1a2b3c"}}).encode()))
write("career_format", "dates", row_input(5184000, 0, 1, 0, 0, "y",
      json.dumps({"ingame_date": "2025-07-01-x", "club_colors": {"primary": "+fffffffff"}})
      .encode()))
