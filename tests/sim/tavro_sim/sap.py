"""SAP packets (RFC 2974) carrying SDP session descriptions (RFC 4566) of AES67 streams."""
import socket
import struct
import zlib


def sdp_for(stream, origin):
    """The SDP text of one stream; "extra_lines" are appended as they stand."""
    group = stream.get("group", "239.69.1.1")
    port = int(stream.get("port", 5004))
    payload = int(stream.get("payload", 96))
    channels = stream.get("channels", 2)
    rtpmap = f"{payload} {stream.get('encoding', 'L24')}/{stream.get('rate', 48000)}"
    if channels is not None:
        rtpmap += f"/{channels}"
    lines = [
        "v=0",
        f"o=- {stream.get('session_id', 1)} {stream.get('session_version', 1)} IN IP4 {origin}",
        f"s={stream['name']}",
        f"c=IN IP4 {group}/{stream.get('ttl', 32)}",
        "t=0 0",
        f"m={stream.get('media', 'audio')} {port} RTP/AVP {payload}",
        f"a=rtpmap:{rtpmap}",
        "a=ts-refclk:ptp=IEEE1588-2008:00-11-22-FF-FE-33-44-55:0",
        "a=mediaclk:direct=0",
    ] + list(stream.get("extra_lines", []))
    return "\r\n".join(lines) + "\r\n"


def packet(stream, origin, delete=False):
    sdp = sdp_for(stream, origin).encode("utf-8")
    msg_id = zlib.crc32(stream["name"].encode("utf-8")) & 0xFFFF
    first = 0x20 | (0x04 if delete else 0)
    head = struct.pack(">BBH4s", first, 0, msg_id, socket.inet_aton(origin))
    if stream.get("with_type", True):
        head += b"application/sdp\x00"
    return head + sdp
