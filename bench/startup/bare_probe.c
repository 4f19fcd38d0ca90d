/* The floor that WebKitGTK sets: one window with one web view that starts a load.
   Prints "view-loading" when the load has started and "first-paint" at the view's first
   paint of the committed page, as CLOCK_MONOTONIC seconds. The window stands where the
   program's window stands (170, 144, 684 x 480), so that one point of the screen shows
   either's page: on X11 it puts itself there; on Wayland a client cannot, and the
   compositor puts it there (the benchmark's rule for its app id).
   Usage: bare_probe URL [OPTION...], the options:
     no-compositing  the view draws by the processor, as the program's welcome pane does
     sandbox         the web process runs in the engine's sandbox, as the program's do
     hide            the window is hidden a second after its first paint, as the program's
                     goes to the tray; prints "hidden" then */
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

static gboolean committed = FALSE, painted = FALSE, hide = FALSE;

static void mark(const char *what) {
    printf("%s %.6f\n", what, g_get_monotonic_time() / 1e6);
    fflush(stdout);
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view, (void)data;
    if (event == WEBKIT_LOAD_COMMITTED) committed = TRUE;
}

static gboolean hide_window(gpointer window) {
    gtk_widget_hide(GTK_WIDGET(window));
    mark("hidden");
    return G_SOURCE_REMOVE;
}

static gboolean on_draw(GtkWidget *widget, cairo_t *cr, gpointer data) {
    (void)cr, (void)data;
    if (committed && !painted) {
        mark("first-paint");
        if (hide) g_timeout_add(1000, hide_window, gtk_widget_get_toplevel(widget));
    }
    painted = painted || committed;
    return FALSE;
}

static gboolean option(int argc, char **argv, const char *name) {
    for (int i = 2; i < argc; ++i)
        if (strcmp(argv[i], name) == 0) return TRUE;
    return FALSE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    hide = option(argc, argv, "hide");
    if (option(argc, argv, "sandbox"))
        webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 684, 480);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(window)))
        gtk_window_move(GTK_WINDOW(window), 170, 144);
#endif
    GtkWidget *view = webkit_web_view_new();
    /* The program's welcome pane draws by the processor; the same for a fair comparison. */
    if (option(argc, argv, "no-compositing"))
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argc > 1 ? argv[1] : "about:blank");
    mark("view-loading");
    gtk_widget_show_all(window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_main();
    return 0;
}
