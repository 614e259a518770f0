"""The simulated four-input mic/line interface."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import commands, config  # noqa: E402


class MarvoTest(unittest.TestCase):
    def setUp(self):
        self.dev = config.Device.from_json({"name": "Marvo-1", "model": "Marvo",
                                            "address": "192.0.2.12", "mac": "00:1d:c1:00:00:01",
                                            "versions": {"mcu": "3.8"}})

    def say(self, data):
        return commands.reply_for(self.dev, data)

    def test_text_commands(self):
        cases = [
            (b"VERSION\r", b"ACK VERSION 3.8\r\n"),
            (b"IG 2 30.0\r", b"ACK IG 2 30.0\r\n"),
            (b"IG 2 31.0\r", b"NACK IG 2 31.0\r\n"),
            (b"IG 5 30.0\r", b"NACK IG\r\n"),
            (b"PP 1 1\r", b"ACK PP 1 1\r\n"),
            (b"GETMCUMAC\r", b"ACK GETMCUMAC 001DC1000001\r\n"),
            (b"WLO 3 1\r", b"ACK WLO 3 1\r\n"),
            (b"RLO 0\r", b"ACK RLO 0 4\r\n"),
            (b"LOAD 4\r", b"NACK LOAD 4\r\n"),
            (b"BOGUS\r", b"NACK BOGUS\r\n"),
        ]
        for cmd, want in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(self.say(cmd), want)

    def test_query_reflects_sets_and_presets(self):
        self.say(b"IG 1 45.0\r")
        self.say(b"PP 4 1\r")
        self.say(b"SAVE 2\r")
        self.say(b"IG 1 0.0\r")
        self.assertEqual(self.say(b"LOAD 2\r"), b"ACK LOAD 2\r\n")
        q = self.say(b"QUERY\r").decode()
        self.assertTrue(q.startswith("ACK QUERY ") and q.endswith("\r\n"))
        tokens = dict(t.split("=", 1) for t in q.split()[2:])
        self.assertEqual((tokens["IG1"], tokens["PP4"], tokens["ID"]), ("45.0", "ON", "OFF"))
        self.assertEqual(tokens["MCU_IP"], "192.0.2.12")

    def test_binary_frames(self):
        self.assertEqual(self.say(bytes([0xC6, 0xFF, 0, 1, 3])), b"\xCC")
        self.assertEqual(self.say(bytes([0xC4])), bytes([0xC5, 0xFF, 0, 1, 3]))
        frame = bytearray(227)
        frame[0], frame[1], frame[73], frame[74:77] = 0xC3, 2, 3, b"abc"
        self.assertEqual(self.say(bytes(frame)), b"\xCC")
        back = self.say(bytes([0xC1, 2]))
        self.assertEqual((len(back), back[0], back[1], back[73], back[74:77]), (227, 0xC2, 2, 3, b"abc"))
        self.assertIsNone(self.say(bytes([0xC1, 9])))
        self.assertIsNone(self.say(bytes([0xC3, 1, 2])))

    def test_commit_reboots(self):
        for commit, answer in (("answered", b"ACK WGBL\r\n"), ("unanswered", None)):
            with self.subTest(commit=commit):
                self.dev.extra["marvo"] = {"commit": commit, "reboot_ms": 60000}
                self.dev.extra.pop("_model", None)
                self.assertEqual(self.say(b"WGBL\r"), answer)
                # Rebooting: nothing is answered until it is back.
                self.assertIsNone(self.say(b"ID 0\r"))

    def test_restart_fault(self):
        self.dev.extra["marvo"] = {"reboot_ms": 0}
        self.dev.fault = config.Fault.from_json({"mode": "restart"})
        self.assertEqual(self.say(b"SAVE 0\r"), b"ACK SAVE 0\r\n")
        self.assertEqual(self.say(b"WGBL\r"), b"ACK WGBL\r\n")
        # Restarted: neither the store nor the closing query is answered, whatever the reboot
        # time, until the fault is changed.
        self.assertIsNone(self.say(b"SAVE 3\r"))
        self.assertIsNone(self.say(b"QUERY\r"))
        self.dev.fault = config.Fault.from_json({"mode": "none"})
        self.assertTrue(self.say(b"QUERY\r").startswith(b"ACK QUERY "))

    def test_chatter_fault(self):
        self.dev.extra["marvo"] = {"reboot_ms": 0}
        self.dev.fault = config.Fault.from_json({"mode": "chatter", "delay_ms": 50})
        model = commands.model_for(self.dev)
        self.assertEqual(self.say(b"SAVE 0\r"), b"ACK SAVE 0\r\n")
        self.assertIsNone(model.idle())  # nothing unasked before the commit
        self.assertEqual(self.say(b"WGBL\r"), b"ACK WGBL\r\n")
        # Restarted: it answers neither the store nor the closing query, yet reports of its own
        # accord, once per interval.
        self.assertIsNone(self.say(b"SAVE 3\r"))
        self.assertIsNone(self.say(b"QUERY\r"))
        first = model.idle()
        self.assertEqual(first, b"ACK RLI 0 1\r\n")
        self.assertIsNone(model.idle())
        time.sleep(0.08)
        self.assertEqual(model.idle(), b"ACK RLI 0 2\r\n")
        # Back, quiet and answering once the fault is changed.
        self.dev.fault = config.Fault.from_json({"mode": "none"})
        time.sleep(0.08)
        self.assertIsNone(model.idle())
        self.assertTrue(self.say(b"QUERY\r").startswith(b"ACK QUERY "))

    def test_faults_still_apply(self):
        self.dev.fault = config.Fault.from_json({"mode": "drop", "words": ["QUERY"]})
        self.assertIsNone(self.say(b"QUERY\r"))
        self.assertEqual(self.say(b"VERSION\r"), b"ACK VERSION 3.8\r\n")


class OxlenTest(unittest.TestCase):
    def test_get_set_and_bad_requests(self):
        import json
        dev = config.Device.from_json({"name": "Ox-1", "model": "Corvan", "kind": "aes67",
                                       "family": 1})
        say = lambda obj: json.loads(commands.reply_for(dev, json.dumps(obj).encode()))
        got = say({"get": "/system/aes67/streams"})
        self.assertEqual((got["result"], got["cmd"], got["param"]),
                         ("OK", "get", "/system/aes67/streams"))
        self.assertEqual(got["value"][0]["num_channels"], 2)
        self.assertEqual(say({"set": "/system/aes67/rx_uris", "value": ["sap://x"]})["result"], "OK")
        self.assertEqual(say({"get": "/system/aes67/rx_uris"})["value"], ["sap://x"])
        self.assertEqual(say({"get": "/nope"})["result"], "ERROR")
        self.assertEqual(json.loads(commands.reply_for(dev, b"\xff{"))["result"], "ERROR")


if __name__ == "__main__":
    unittest.main()
