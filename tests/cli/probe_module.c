// SPDX-License-Identifier: GPL-3.0-or-later
/* A GTK module that only leaves a mark: loaded through GTK_MODULES, it appends a line to the
 * file named by TURNOLIA_PROBE_FILE as soon as the toolkit loads it, which the toolkit does while
 * it initialises, before it opens a display. A run that leaves no mark set up no toolkit. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void mark(void) {
    const char* path = getenv("TURNOLIA_PROBE_FILE");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (f) {
        fputs("gtk modules loaded\n", f);
        fclose(f);
    }
}

/* The toolkit asks for this once a display is open; there is nothing to do. */
void gtk_module_init(int* argc, char*** argv);
void gtk_module_init(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
}
