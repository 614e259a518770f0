"""The soak's devices and their churn, the same on the device side and the checking side.

Every kind (AES67 devices, control devices, Dante devices, SAP streams) starts fully present
at T0. At step k (T0 + 60 k s) a tenth of each kind's present members leave, half with mDNS
goodbyes (SAP deletions for streams), half silently; the members that left at step k - 1 come
back, a fifth of them on a new address and one in twenty-five under a new name. Everything is
drawn from one seeded generator per step, so both sides compute the same schedule.
"""
import random

STEP_S = 60
KINDS = ("aes", "ctl", "dante", "sap")
# How long after leaving a member may still be shown present, by kind and way of leaving:
# mDNS record lifetime (TTL) or the program's own ageing, plus the refresh period and slack.
MDNS_TTL = 30
AGEING_S = {
    ("aes", "bye"): 10, ("aes", "silent"): 5 + 1 + 10,
    ("ctl", "bye"): 10, ("ctl", "silent"): MDNS_TTL + 15,
    ("dante", "bye"): 10, ("dante", "silent"): MDNS_TTL + 15,
    ("sap", "bye"): 10, ("sap", "silent"): 30 + 1 + 10,
}
# A member that (re)appeared this long ago must be listed present.
DISCOVERY_S = 30


def base_address(i):
    i += 2  # past the network's address and the host side's 198.18.0.1
    return f"198.18.{i >> 8}.{i & 255}"


def new_address(n):
    n += 1  # 198.19.0.1 onwards
    return f"198.19.{n >> 8 & 255}.{n & 255}"


class Member:
    __slots__ = ("kind", "index", "name", "mac", "address", "live", "since", "left", "how",
                 "names")

    def __init__(self, kind, index, name, mac, address):
        self.kind, self.index, self.name, self.mac, self.address = kind, index, name, mac, address
        self.live, self.since, self.left, self.how = True, 0.0, None, None
        self.names = [name]


def members(counts):
    """counts: {"aes": n, "ctl": n, "dante": n, "sap": n} -> list of Member, addresses unique."""
    out = []
    j = 0
    prefix = {"aes": "aes", "ctl": "ctl", "dante": "dante", "sap": "sap"}
    mac_kind = {"aes": 1, "ctl": 2, "dante": 3, "sap": 4}
    for kind in KINDS:
        for i in range(counts[kind]):
            out.append(Member(kind, i, f"{prefix[kind]}-{i:04d}",
                              f"02:00:00:{mac_kind[kind]:02x}:{i >> 8:02x}:{i & 255:02x}",
                              base_address(j)))
            j += 1
    return out


class Change:
    """One member's change at a step: "bye"/"silent" leave, or "back" (maybe renumbered or
    renamed; old_name/old_address are what it had before)."""
    __slots__ = ("member", "what", "old_name", "old_address")

    def __init__(self, member, what, old_name=None, old_address=None):
        self.member, self.what, self.old_name, self.old_address = member, what, old_name, old_address


class Plan:
    def __init__(self, counts, seed=33):
        self.counts = counts
        self.seed = seed
        self.all = members(counts)
        self.by_kind = {k: [m for m in self.all if m.kind == k] for k in KINDS}
        self.step_no = 0
        self.renumbered = 0
        self.away = {k: [] for k in KINDS}

    def addresses(self, steps):
        """Every address a member can have within STEPS steps (for the device side to own)."""
        trial = Plan(self.counts, self.seed)
        for k in range(1, steps + 1):
            trial.step(k * STEP_S)
        n = sum(self.counts.values())
        return [base_address(j) for j in range(n)] + [new_address(j)
                                                       for j in range(trial.renumbered)]

    def step(self, now):
        """Applies the next step at time NOW (seconds since T0); returns the list of Change."""
        self.step_no += 1
        rng = random.Random(self.seed * 100003 + self.step_no)
        changes = []
        for kind in KINDS:
            back = self.away[kind]
            leaving_pool = [m for m in self.by_kind[kind] if m.live]
            n = max(1, len(self.by_kind[kind]) // 10) if self.by_kind[kind] else 0
            leaving = rng.sample(leaving_pool, min(n, len(leaving_pool)))
            for i, m in enumerate(leaving):
                m.live, m.left, m.how = False, now, ("bye" if i % 2 == 0 else "silent")
                changes.append(Change(m, m.how))
            for m in back:
                old_name, old_address = m.name, m.address
                roll = rng.random()
                if roll < 0.2:
                    m.address = new_address(self.renumbered)
                    self.renumbered += 1
                if rng.random() < 0.04:
                    m.name = f"{m.names[0]}-r{self.step_no}"
                    m.names.append(m.name)
                m.live, m.since, m.left, m.how = True, now, None, None
                changes.append(Change(m, "back", old_name, old_address))
            self.away[kind] = leaving
        return changes
