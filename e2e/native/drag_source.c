/* A window offering files as a drag source, for the drop tests: the files to
 * offer are the arguments; the window sits at the top right of the screen. */
#include <gtk/gtk.h>

static char **uris;

static void get_data(GtkWidget *w, GdkDragContext *c, GtkSelectionData *d, guint info, guint t, gpointer u) {
  (void)w, (void)c, (void)info, (void)t, (void)u;
  gtk_selection_data_set_uris(d, uris);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  uris = g_new0(char *, argc);
  for (int i = 1; i < argc; i++) uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "drag source");
  GtkWidget *button = gtk_button_new_with_label("drag me");
  gtk_container_add(GTK_CONTAINER(win), button);
  gtk_window_set_default_size(GTK_WINDOW(win), 200, 100);
  gtk_window_move(GTK_WINDOW(win), 1600, 50);
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(button);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(get_data), NULL);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win);
  puts("ready");
  fflush(stdout);
  gtk_main();
  return 0;
}
