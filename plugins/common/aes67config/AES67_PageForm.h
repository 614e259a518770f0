#pragma once

// The page's generated form, for windows and tests that reach into it (AES67_Page::form).
#include "ui_AES67_Page.h"
