import json
import struct
import unittest

from tavro_sim import commands, config
from tavro_sim.models import oxlen


class OxlenModelTest(unittest.TestCase):
    def setUp(self):
        self.dev = config.Device.from_json({
            "name": "Ox-2", "model": "Oxlen-Test", "kind": "aes67", "family": 1,
            "oxlen": {"paths": {"/system/aes67/rx_uris": ["", "", ""]},
                      "errors": ["/system/aes67/streams/0/name"],
                      "status": {"ptp": 0x12, "serial": 7, "stream_status": [0, 1, -1]}}})

    def say(self, obj):
        return json.loads(commands.reply_for(self.dev, json.dumps(obj).encode()))

    def test_parts_of_stored_values(self):
        got = self.say({"set": "/system/aes67/rx_uris/1", "value": "mcast://239.1.2.3/S#0"})
        self.assertEqual((got["result"], got["cmd"], got["param"], got["value"]),
                         ("OK", "set", "/system/aes67/rx_uris/1", "mcast://239.1.2.3/S#0"))
        self.assertEqual(self.say({"get": "/system/aes67/rx_uris"})["value"],
                         ["", "mcast://239.1.2.3/S#0", ""])
        # 1/0 for a boolean field is kept as a boolean and echoed so.
        self.assertIs(self.say({"set": "/system/aes67/streams/0/mcast_enable", "value": 0})["value"], False)
        self.assertIs(self.say({"get": "/system/aes67/streams"})["value"][0]["mcast_enable"], False)
        stream = {"name": "B", "num_channels": 1, "channels": [4], "mcast_ip": "239.0.0.9",
                  "mcast_enable": True}
        self.assertEqual(self.say({"set": "/system/aes67/streams/0", "value": stream})["value"], stream)
        self.assertEqual(self.say({"get": "/system/aes67/streams/0/channels"})["value"], [4])

    def test_refusals(self):
        for req in ({"set": "/system/aes67/rx_uris/3", "value": ""},
                    {"set": "/system/aes67/rx_uris/x", "value": ""},
                    {"get": "/system/aes67/streams/0/nope"},
                    {"set": "/system/aes67/streams/0/name", "value": "A"},
                    {"get_bin": "/preset/none"}):
            self.assertEqual(self.say(req)["result"], "ERROR", req)
        self.dev.extra["oxlen_errors"] = ["/system/aes67/rx_uris"]
        self.assertEqual(self.say({"get": "/system/aes67/rx_uris"})["result"], "ERROR")
        # Each device has its own copy of the default values.
        other = config.Device.from_json({"name": "Ox-3", "kind": "aes67", "family": 1})
        self.say({"set": "/system/aes67/streams/0/mcast_enable", "value": False})
        self.assertTrue(oxlen.Model(other).paths["/system/aes67/streams"][0]["mcast_enable"])

    def test_binary_blocks(self):
        block = bytes(range(5))
        head = json.dumps({"set_bin": "/preset/blk", "size": 5}).encode()
        self.assertEqual(json.loads(commands.reply_for(self.dev, head + b"\x00" + block))["result"], "OK")
        self.assertEqual(json.loads(commands.reply_for(self.dev, head + b"\x00" + block[:4]))["result"],
                         "ERROR")
        reply = commands.reply_for(self.dev, json.dumps({"get_bin": "/preset/blk"}).encode())
        head, _, data = reply.partition(b"\x00")
        self.assertEqual((json.loads(head)["size"], data), (5, block))

    def test_status_datagram(self):
        from tavro_sim.models import model_for
        d = model_for(self.dev).status()
        self.assertEqual((d[0], d[1], struct.unpack(">I", d[2:6])[0], d[6], d[7]), (0x80, 4, 7, 0x12, 3))
        self.assertEqual(d[17:], bytes([0, 1, 0xFF]))
        # Without a status in its configuration a plain Oxlen device sends none.
        self.assertIsNone(oxlen.Model(config.Device.from_json({"name": "Ox-4", "kind": "aes67",
                                                               "family": 1})).status())


if __name__ == "__main__":
    unittest.main()
