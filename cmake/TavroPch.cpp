// Gives the precompiled-header targets of TavroPch.cmake a source of their own.
