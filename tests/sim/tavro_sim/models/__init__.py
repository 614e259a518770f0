"""Per-model device behaviour: a module named after the model (lower case, "+" as "_plus",
"-" and blanks as "_") defines Model(device) with reply(data) -> bytes or None (silence).
The command grammar of commands.py uses it in place of the device's table."""
import importlib


def module_name(model):
    return model.lower().replace("+", "_plus").replace("-", "_").replace(" ", "_")


def model_for(device):
    """The device's model object, made once; None when the model has no module."""
    cached = device.extra.get("_model")
    if cached is not None:
        return cached
    try:
        mod = importlib.import_module(f"{__name__}.{module_name(device.model)}")
    except ImportError:
        return None
    obj = mod.Model(device)
    device.extra["_model"] = obj
    return obj
