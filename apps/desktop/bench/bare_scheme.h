#pragma once
// The floor of serving the embedded page, for the bare windows of the benchmarks: the asset map's
// entry for the path (else the index page), decompressed in one shot on the main loop and answered
// at once with its content type. None of the program's serving code: no policy header, no worker,
// nothing decompressed ahead.

#include <webkit2/webkit2.h>

// Registers the app's scheme on `web` (as secure, as the program does) with that floor.
void register_bare_scheme(WebKitWebContext* web);
