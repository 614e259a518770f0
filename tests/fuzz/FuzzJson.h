// Included by a fuzz target whose input reaches Qt's JSON reader (one translation unit).
#pragma once

// Qt's reader leaks the earlier value of a repeated key; lsan.supp matches that leak through
// Qt's own frames, which only the slow unwinder sees, and a deeply nested input needs the
// longest stacks. Both cost a target a few times its speed, so only these targets take them.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=255";
}
