"""The simulated adapters without output volumes: output gain words, and the Brisol's QUERY
keys with and without channel numbers."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import commands, config  # noqa: E402


def device(model, **simpleio):
    return config.Device.from_json({"name": f"{model}-1", "model": model, "simpleio": simpleio})


def say(dev, data):
    return commands.reply_for(dev, data)


class AdapterTest(unittest.TestCase):
    def test_tamsel_output_gain(self):
        dev = device("Tamsel", OG1="10.0")
        self.assertEqual(say(dev, b"OG 2 10.0\r"), b"ACK OG 2 10.0\r\n")
        self.assertEqual(say(dev, b"OG 1 5.0\r"), b"NACK OG\r\n")
        self.assertEqual(say(dev, b"OG 3 0.0\r"), b"NACK OG\r\n")
        self.assertEqual(say(dev, b"IG 1 \r"), b"NACK IG\r\n")
        self.assertEqual(say(dev, b"QUERY\r"),
                         b"ACK QUERY ID=OFF IG1=0.0 PP1=OFF IG2=0.0 PP2=OFF OG1=10.0 OG2=10.0\r\n")

    def test_lunet_gains(self):
        dev = device("Lunet")
        self.assertEqual(say(dev, b"IG 4 33.0\r"), b"ACK IG 4 33.0\r\n")
        self.assertEqual(say(dev, b"IG 1 25.0\r"), b"NACK IG\r\n")
        self.assertEqual(say(dev, b"OV 1 -20\r"), b"NACK OV\r\n")

    def test_brisol_keys(self):
        plain = device("Brisol", IG1="25.0")
        self.assertEqual(say(plain, b"IS 2 A+B\r"), b"ACK IS 2 A+B\r\n")
        self.assertEqual(say(plain, b"IS 1 B\r"), b"NACK IS\r\n")
        self.assertEqual(say(plain, b"QUERY\r"), b"ACK QUERY ID=OFF IG=25.0 IS=A+B PP=OFF\r\n")
        numbered = device("Brisol", numbered_keys=True, PP1=1)
        self.assertEqual(say(numbered, b"QUERY\r"), b"ACK QUERY ID=OFF IG1=0.0 IS2=A PP1=ON\r\n")


if __name__ == "__main__":
    unittest.main()
