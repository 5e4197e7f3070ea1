/* A window offering a drag for the drop tests, at the top right of the screen.
 * Each argument is one item: a file path; "--hex=…" a file path given as hex
 * bytes (for names that are not valid UTF-8); "--link=…" an address offered
 * as it is, the way a browser offers a dragged link (as a URI list, as a
 * Netscape URL and as plain text). */
#include <gtk/gtk.h>
#include <string.h>

static char **uris;
static int n_uris;
static gboolean has_link;

enum { TARGET_URIS, TARGET_NETSCAPE, TARGET_TEXT };

static void get_data(GtkWidget *w, GdkDragContext *c, GtkSelectionData *d, guint info, guint t, gpointer u) {
  (void)w, (void)c, (void)t, (void)u;
  if (info == TARGET_URIS) {
    gtk_selection_data_set_uris(d, uris);
  } else if (n_uris > 0) {
    char *text = info == TARGET_NETSCAPE ? g_strconcat(uris[0], "\n", uris[0], NULL) : g_strdup(uris[0]);
    gtk_selection_data_set(d, gtk_selection_data_get_target(d), 8, (const guchar *)text, (gint)strlen(text));
    g_free(text);
  }
}

static char *path_from_hex(const char *hex) {
  size_t n = strlen(hex) / 2;
  char *path = g_malloc0(n + 1);
  for (size_t i = 0; i < n; i++) {
    unsigned v = 0;
    sscanf(hex + 2 * i, "%2x", &v);
    path[i] = (char)v;
  }
  return path;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  uris = g_new0(char *, argc);
  for (int i = 1; i < argc; i++) {
    if (g_str_has_prefix(argv[i], "--link=")) {
      uris[n_uris++] = g_strdup(argv[i] + strlen("--link="));
      has_link = TRUE;
    } else if (g_str_has_prefix(argv[i], "--hex=")) {
      char *path = path_from_hex(argv[i] + strlen("--hex="));
      uris[n_uris++] = g_filename_to_uri(path, NULL, NULL);
      g_free(path);
    } else {
      uris[n_uris++] = g_filename_to_uri(argv[i], NULL, NULL);
    }
  }
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "drag source");
  GtkWidget *button = gtk_button_new_with_label("drag me");
  gtk_container_add(GTK_CONTAINER(win), button);
  gtk_window_set_default_size(GTK_WINDOW(win), 200, 100);
  gtk_window_move(GTK_WINDOW(win), 1600, 50);
  GtkTargetList *targets = gtk_target_list_new(NULL, 0);
  gtk_target_list_add_uri_targets(targets, TARGET_URIS);
  if (has_link) {
    gtk_target_list_add(targets, gdk_atom_intern_static_string("_NETSCAPE_URL"), 0, TARGET_NETSCAPE);
    gtk_target_list_add_text_targets(targets, TARGET_TEXT);
  }
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY | GDK_ACTION_LINK);
  gtk_drag_source_set_target_list(button, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(get_data), NULL);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win);
  puts("ready");
  fflush(stdout);
  gtk_main();
  return 0;
}
