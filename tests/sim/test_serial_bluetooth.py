"""The simulated Lark and Saffin on the serial device: their replies as the panels read them."""
import unittest

from tavro_sim.models.lark import Lark
from tavro_sim.models.saffin import Saffin
from tavro_sim.serial_device import SerialDevice


def lines(device, data):
    return device.feed(data).split(b"\r")[:-1]


class LarkTest(unittest.TestCase):
    def test_query_and_state_3_poll(self):
        d = SerialDevice(Lark(bts="3"))
        out = lines(d, b"VERSION\rQUERY\rBTS\rBTCDN\rRSSI\rBTSONG\r")
        self.assertEqual(out[0], b"ACK VERSION 2.1")
        self.assertTrue(out[1].startswith(b"ACK QUERY ID=0 BTN=Lark-Bridge BTS=3 "))
        self.assertEqual(out[2:], [b"ACK BTS 3", b'ACK BTCDN "Pocket Phone"', b"ACK RSSI -62",
                                   b'ACK BTSONG "Harbour Lights at Dawn"'])

    def test_name_in_latin1_answered_in_utf8(self):
        d = SerialDevice(Lark())
        self.assertEqual(lines(d, b"BTN Studio\xb7A\r"), [b"ACK BTN Studio\xc2\xb7A"])
        self.assertIn(b"BTN=Studio\xc2\xb7A BTS=", lines(d, b"QUERY\r")[0])

    def test_idle_has_no_signal_and_refuses_bad_values(self):
        d = SerialDevice(Lark())
        self.assertEqual(lines(d, b"BCC\rRSSI\rBTMODE 3\rSET_AUX_OV x\rBTNEXT\r"),
                         [b"ACK BCC", b"ACK RSSI NONE", b"NACK BTMODE", b"NACK SET_AUX_OV", b"ACK BTNEXT"])

    def test_pairing_list(self):
        d = SerialDevice(Lark())
        out = lines(d, b"BTPAIRLIST\rBTPAIRINFO a4:c1:38:10:20:02\rBTKEEPPAIR a4:c1:38:10:20:02 1\rCBC\rBTPAIRLIST\r")
        self.assertEqual(out, [b"ACK BTPAIRLIST a4:c1:38:10:20:01 a4:c1:38:10:20:02",
                               b"ACK BTPAIRINFO a4:c1:38:10:20:02 Tablet Nine KEEP=0",
                               b"ACK BTKEEPPAIR a4:c1:38:10:20:02 1", b"ACK CBC", b"ACK BTPAIRLIST"])


class SaffinTest(unittest.TestCase):
    def test_connect_sequence(self):
        d = SerialDevice(Saffin(amp_mute="1", user_mute="0"))
        out = lines(d, b"VERSION\rBTN\rBTL\rSTEREO\rATTENUATED\rMUTE\rBTS\rBTSIGNAL\r")
        self.assertEqual(out[:5], [b"ACK VERSION 1.10", b"ACK BTN Saffin-Rx", b"ACK BTL 0", b"ACK STEREO 1",
                                   b"ACK ATTENUATED 0"])
        mute = out[5].split(b" ")
        self.assertEqual(mute[2], b"1")  # the amplifier's own mute
        self.assertEqual(mute[8], b"User_Mute=0")  # token 9
        self.assertEqual(out[6:], [b"ACK BTS 2", b"ACK BTSIGNAL 1 -60"])

    def test_settings_and_refusals(self):
        d = SerialDevice(Saffin())
        self.assertEqual(lines(d, b"MUTE 1\rSTEREO 2\rBTN Caf\xc3\xa9\rBTN a b\rBCC\rBTSIGNAL\r"),
                         [b"ACK MUTE 1", b"NACK STEREO", b"ACK BTN Caf\xc3\xa9", b"NACK BTN", b"ACK BCC",
                          b"ACK BTSIGNAL 0 -128"])


if __name__ == "__main__":
    unittest.main()
