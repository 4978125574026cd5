// The program in a web page: presentation into the page's canvas, keys and
// mouse from the page's events, the tone through Web Audio, pacing by
// Asyncify's sleeps. The page's own side lives in page.js; see docs/web.md.
#pragma once

#include "machine/backend.h"

namespace machine::web {

Backend PageBackend();

// The program has ended with this exit code: the page says so and offers a
// fresh start.
void ShowEnded(int exit_code);

}  // namespace machine::web
