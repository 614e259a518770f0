"""Test certificates for the simulated domain manager, made with the openssl tool.

    /usr/bin/python3 -m tavro_sim.domain_certs OUTDIR

writes root.pem (the client's trusted authority), leaf.pem/leaf.key (signed by the root),
chain.pem/chain_leaf.key (a leaf signed by an intermediate, served with the intermediate),
other.pem/other.key (a second root-signed leaf with a different key) and rogue.pem/rogue.key
(a leaf from an authority the client does not trust). pins.json maps each leaf to its pin.
Nothing here is ever committed: the keys are made fresh for each test run.
"""
import base64
import hashlib
import json
import os
import subprocess
import sys


def _run(*args, stdin=None):
    return subprocess.run(["openssl", *args], check=True, capture_output=True, input=stdin).stdout


def _ca(out, name, signer=None):
    key = os.path.join(out, name + ".key")
    pem = os.path.join(out, name + ".pem")
    if signer is None:
        _run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", pem,
             "-days", "2", "-subj", "/CN=Tavro test " + name,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    else:
        csr = os.path.join(out, name + ".csr")
        ext = os.path.join(out, name + ".ext")
        with open(ext, "w") as f:
            f.write("basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n")
        _run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
             "-subj", "/CN=Tavro test " + name)
        _run("x509", "-req", "-in", csr, "-CA", signer + ".pem", "-CAkey", signer + ".key",
             "-CAcreateserial", "-out", pem, "-days", "2", "-extfile", ext)
    return os.path.join(out, name)


def _leaf(out, name, signer):
    key = os.path.join(out, name + ".key")
    pem = os.path.join(out, name + ".pem")
    csr = os.path.join(out, name + ".csr")
    ext = os.path.join(out, name + ".ext")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "extendedKeyUsage=serverAuth\n")
    _run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
         "-subj", "/CN=ddm " + name)
    _run("x509", "-req", "-in", csr, "-CA", signer + ".pem", "-CAkey", signer + ".key",
         "-CAcreateserial", "-out", pem, "-days", "2", "-extfile", ext)
    return pem


def pin_of(pem_path):
    """'sha256//' + base64 of the SHA-256 of the certificate's DER SubjectPublicKeyInfo."""
    pub = _run("x509", "-in", pem_path, "-pubkey", "-noout")
    der = _run("pkey", "-pubin", "-outform", "DER", stdin=pub)
    return "sha256//" + base64.b64encode(hashlib.sha256(der).digest()).decode()


def make(out):
    os.makedirs(out, exist_ok=True)
    root = _ca(out, "root")
    inter = _ca(out, "inter", signer=root)
    rogue_ca = _ca(out, "rogue_ca")
    _leaf(out, "leaf", root)
    _leaf(out, "other", root)
    _leaf(out, "chain_leaf", inter)
    _leaf(out, "rogue", rogue_ca)
    with open(os.path.join(out, "chain.pem"), "w") as f:
        for part in ("chain_leaf.pem", "inter.pem"):
            with open(os.path.join(out, part)) as p:
                f.write(p.read())
    pins = {n: pin_of(os.path.join(out, n + ".pem")) for n in ("leaf", "other", "chain_leaf", "rogue")}
    with open(os.path.join(out, "pins.json"), "w") as f:
        json.dump(pins, f)
    return pins


if __name__ == "__main__":
    json.dump(make(sys.argv[1]), sys.stdout)
    sys.stdout.write("\n")
