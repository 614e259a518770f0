import json
import unittest

from tavro_sim import commands, config
from tavro_sim.models import model_for


class FensilModelTest(unittest.TestCase):
    def setUp(self):
        self.dev = config.Device.from_json({"name": "Fensil-9", "model": "Fensil", "kind": "dante",
                                            "address": "192.0.2.69"})

    def say(self, obj):
        return json.loads(commands.reply_for(self.dev, json.dumps(obj).encode()))

    def get(self, path):
        return self.say({"get": path})["value"]

    def test_channel_sets(self):
        got = self.say({"set": "/preset/dsp/dante_rx/0/gain", "value": -12})
        self.assertEqual((got["result"], got["param"], got["value"]), ("OK", "/preset/dsp/dante_rx/0/gain", -12))
        self.assertEqual(self.get("/preset/dsp/dante_rx")[0]["gain"], -12)
        # 1/0 mutes are kept and echoed as booleans.
        self.assertIs(self.say({"set": "/preset/dsp/bt_source/0/mute", "value": 1})["value"], True)
        self.assertIs(self.get("/preset/dsp/bt_source")[0]["mute"], True)
        self.assertIs(self.say({"set": "/preset/dsp/bt_source/0/mute", "value": False})["value"], False)
        self.assertEqual(self.say({"set": "/preset/dsp/usb_record/1/gain", "value": 20})["result"], "OK")
        self.assertEqual(self.say({"set": "/preset/dsp/bt_sink/1/gain", "value": -100})["result"], "OK")
        for path, value in (("/preset/dsp/dante_rx/0/gain", 2.5), ("/preset/dsp/dante_rx/0/gain", "-6"),
                            ("/preset/dsp/dante_rx/0/gain", 21), ("/preset/dsp/dante_rx/0/gain", -101),
                            ("/preset/dsp/dante_rx/0/gain", True), ("/preset/dsp/dante_rx/4/gain", 0),
                            ("/preset/dsp/bt_source/1/mute", 1), ("/preset/dsp/bt_source/0/mute", 2),
                            ("/preset/dsp/bt_source/0/mute", "1"), ("/preset/dsp/dante_tx/x/gain", 0)):
            self.assertEqual(self.say({"set": path, "value": value})["result"], "ERROR", (path, value))
        self.assertEqual(self.get("/preset/dsp/dante_rx")[0]["gain"], -12)
        self.assertEqual(len(self.get("/preset/dsp/bt_source")), 1)

    def test_tone_generator_sets(self):
        self.assertIs(self.say({"set": "/system/function_gen/enable", "value": 1})["value"], True)
        self.assertEqual(self.say({"set": "/system/function_gen/frequency", "value": 1000})["value"], 1000)
        self.assertEqual(self.say({"set": "/system/function_gen/amplitude", "value": -100})["result"], "OK")
        self.assertEqual(self.get("/system/function_gen"), {"enable": True, "frequency": 1000, "amplitude": -100})
        for path, value in (("/system/function_gen/frequency", 9), ("/system/function_gen/frequency", 20001),
                            ("/system/function_gen/frequency", 440.5), ("/system/function_gen/amplitude", 1),
                            ("/system/function_gen/enable", 5), ("/system/function_gen/level", 0)):
            self.assertEqual(self.say({"set": path, "value": value})["result"], "ERROR", (path, value))
        self.assertEqual(self.get("/system/function_gen")["amplitude"], -100)

    def test_whole_matrix(self):
        matrix = [[o * 10 - i for i in range(10)] for o in range(7)]
        self.assertEqual(self.say({"set": "/preset/dsp/mixer", "value": matrix})["value"], matrix)
        self.assertEqual(self.get("/preset/dsp/mixer/6"), matrix[6])
        short_row = [list(r) for r in matrix]
        short_row[3] = short_row[3][:9]
        half = [list(r) for r in matrix]
        half[0][0] = -2.5
        flag = [list(r) for r in matrix]
        flag[1][1] = True
        for bad in (matrix[:6], matrix + [matrix[0]], short_row, half, flag, {"0": matrix[0]}):
            self.assertEqual(self.say({"set": "/preset/dsp/mixer", "value": bad})["result"], "ERROR")
        self.assertEqual(self.get("/preset/dsp/mixer/0"), matrix[0])

    def test_level_frames(self):
        first = model_for(self.dev).level_datagram()
        self.assertEqual((len(first), first[0], first[3], first[18]), (19, 0x81, 0xF6, 0xC4))
        dev = config.Device.from_json({"name": "Fensil-8", "model": "Fensil", "kind": "dante",
                                       "fensil": {"levels": [[0x81, 0, 0, -6], [0x81] + [0] * 17 + [-1]]}})
        model = model_for(dev)
        self.assertEqual([model.level_datagram() for _ in range(3)],
                         [bytes([0x81, 0, 0, 0xFA]), bytes([0x81] + [0] * 17 + [0xFF]), bytes([0x81, 0, 0, 0xFA])])


if __name__ == "__main__":
    unittest.main()
