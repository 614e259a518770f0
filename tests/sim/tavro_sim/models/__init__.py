"""Per-model device behaviour: a module named after the model (lower case, "+" as "_plus",
"-" and blanks as "_") defines Model(device) with reply(data) -> bytes or None (silence);
devices of the Oxlen line (family 1) without a module of their own use oxlen.py.
A device's config may name its module with "sim_model" (models that share one behaviour).
The command grammar of commands.py uses it in place of the device's table."""
import importlib
import importlib.util


def module_name(model):
    return model.lower().replace("+", "_plus").replace("-", "_").replace(" ", "_")


def _exists(name):
    return bool(name) and importlib.util.find_spec(f"{__name__}.{name}") is not None


def model_for(device):
    """The device's model object, made once; None when the model has no module."""
    cached = device.extra.get("_model")
    if cached is not None:
        return cached
    name = device.extra.get("sim_model") or module_name(device.model)
    if device.extra.get("family") == 1 and not _exists(name):
        name = "oxlen"  # the line's JSON devices share one behaviour unless a model has its own
    if not _exists(name):
        return None
    mod = importlib.import_module(f"{__name__}.{name}")
    obj = mod.Model(device)
    device.extra["_model"] = obj
    return obj
