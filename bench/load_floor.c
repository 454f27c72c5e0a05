// SPDX-License-Identifier: GPL-3.0-or-later
/* The floors of the command line's cost: a program that loads what it is linked with and ends.
 * Linked with GTK 2 it maps and relocates the same libraries as turnolia; linked with GLib alone
 * it shows what a command line without the toolkit's libraries would start from; linked with
 * nothing, the cost of a process at all. */
#ifdef FLOOR_GTK
#include <gtk/gtk.h>
#elif defined(FLOOR_GLIB)
#include <glib.h>
#endif

int main(int argc, char** argv) {
    /* Never true: it only makes the linker keep the library. */
    if (argc < 0) {
#ifdef FLOOR_GTK
        gtk_init(&argc, &argv);
#elif defined(FLOOR_GLIB)
        g_option_context_free(g_option_context_new(argv[0]));
#endif
    }
    (void)argv;
    return 0;
}
