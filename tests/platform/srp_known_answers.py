#!/usr/bin/env python3
"""Prints the known answers of tst_srp.cpp from the published SRP-6a formulas.

Plain Python integers and hashlib only, nothing from the client: the stand-in
checks passwords with the client's own SRP code, so the fixed values have to come
from somewhere else. Run once; the output is pasted into the test.
"""
import base64, hashlib, hmac

# RFC 3526, 3072-bit MODP group
N = int(
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AAAC42DAD33170D04507A33A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
    "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864D87602733EC86A64521F2B18177B200C"
    "BBE117577A615D6C770988C0BAD946E208E24FA074E5AB3143DB5BFCE0FD108E4B82D120A93AD2CAFFFFFFFFFFFFFFFF", 16)
g = 2

def pad(n):
    h = format(n, "x")
    if len(h) % 2:
        h = "0" + h
    elif h[0] in "89abcdef":
        h = "00" + h
    return bytes.fromhex(h)

H = lambda b: hashlib.sha256(b).digest()
Hint = lambda b: int.from_bytes(H(b), "big")

salt = int("7f3a9c01d2e4b5a6c7d8e9f00112233", 16)
pool, user, password = "Tq8LmZ3pK", "5f0c7c1e-3b7a-4d2e-9a61-2c8d4b7e9f10", "TovanaDemo1!"
a = int("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90", 16)
b = int("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0", 16)
secret_block = base64.b64decode("c2VjcmV0LWJsb2NrLWZyb20tdGhlLXNlcnZpY2U=")
timestamp = "Tue Sep 5 00:09:40 UTC 2023"

k = Hint(pad(N) + pad(g))
x = Hint(pad(salt) + H((pool + user + ":" + password).encode()))
v = pow(g, x, N)
A = pow(g, a, N)
B = (k * v + pow(g, b, N)) % N
u = Hint(pad(A) + pad(B))
S_client = pow((B - k * pow(g, x, N)) % N, a + u * x, N)
S_server = pow(A * pow(v, u, N) % N, b, N)
assert S_client == S_server
prk = hmac.new(pad(u), pad(S_client), hashlib.sha256).digest()
key = hmac.new(prk, b"Caldera Derived Key\x01", hashlib.sha256).digest()[:16]
sig = hmac.new(key, pool.encode() + user.encode() + secret_block + timestamp.encode(), hashlib.sha256).digest()

for name, value in (("x", x), ("v", v), ("A", A), ("B", B), ("u", u), ("S", S_client)):
    print(name, format(value, "x"))
print("key", key.hex())
print("signature", base64.b64encode(sig).decode())
