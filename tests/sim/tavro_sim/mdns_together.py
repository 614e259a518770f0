"""Registers many mDNS services at once: each probes and announces for some seconds, so a large
device set registered one after the other takes minutes."""
import threading


def register_all(zc, infos):
    threads = [threading.Thread(target=zc.register_service, args=(info,),
                                kwargs={"allow_name_change": False}, daemon=True)
               for info in infos]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
