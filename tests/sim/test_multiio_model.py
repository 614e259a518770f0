import json
import unittest

from tavro_sim import commands, config
from tavro_sim.models import model_for


def device(model):
    return config.Device.from_json({"name": model + "-1", "model": model, "kind": "aes67",
                                    "family": 1, "address": "192.0.2.30"})


class MultiIoModelTest(unittest.TestCase):
    def say(self, dev, obj):
        return json.loads(commands.reply_for(dev, json.dumps(obj).encode()))

    def test_query_paths_and_channel_sets(self):
        for model, channels in (("Brevik", 4), ("Pontar", 8)):
            dev = device(model)
            inputs = self.say(dev, {"get": "/preset/inputs"})["value"]
            self.assertEqual(len(inputs), channels)
            got = self.say(dev, {"set": "/preset/inputs/1/phantom_power", "value": 1})
            self.assertEqual((got["result"], got["param"], got["value"]),
                             ("OK", "/preset/inputs/1/phantom_power", True))
            self.assertEqual(self.say(dev, {"set": f"/preset/outputs/{channels}/gain", "value": 0})["result"],
                             "ERROR")
            self.assertEqual(self.say(dev, {"set": "/system/aes67/ptp/domain", "value": 5})["value"], 5)
            self.assertEqual(self.say(dev, {"get": "/system/aes67/ptp"})["value"]["domain"], 5)

    def test_presets_defaults_and_meters(self):
        dev = device("Brevik")
        model = model_for(dev)
        self.assertIsNone(model.meters())
        self.say(dev, {"set": "/preset/outputs/0/pad", "value": "40dB"})
        self.assertEqual(self.say(dev, {"set": "/control/save_preset", "value": "2"})["result"], "OK")
        self.say(dev, {"set": "/control/defaults", "value": 1})
        self.assertEqual(self.say(dev, {"get": "/preset/outputs"})["value"][0]["pad"], "none")
        self.assertEqual(self.say(dev, {"set": "/control/load_preset", "value": "2"})["result"], "OK")
        self.assertEqual(self.say(dev, {"get": "/preset/outputs"})["value"][0]["pad"], "40dB")
        self.assertEqual(self.say(dev, {"set": "/control/load_preset", "value": "7"})["result"], "ERROR")
        self.say(dev, {"set": "/control/req_metering", "value": 100})
        m = model.meters()
        self.assertEqual((len(m), m[0], m[3], m[3 + 4], m[3 + 12]), (19, 0x81, 0xF6, 0xEC, 0xE2))


if __name__ == "__main__":
    unittest.main()
