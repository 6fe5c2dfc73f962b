// The floor for the app's launch in a window: a trivial GTK 4 program that
// opens a window of the app's size with one drawing area painted white. It
// prints "first-content <µs>" (CLOCK_MONOTONIC) once its first frame has been
// drawn and handed to the display (the frame clock's after-paint), the same
// moment the app's --first-content-exit reports, and quits.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool drawn = false;

void draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawn = true;
}

void afterPaint(GdkFrameClock*, gpointer)
{
    if (!drawn)
        return;
    std::printf("first-content %lld\n", static_cast<long long>(g_get_monotonic_time()));
    std::fflush(stdout);
    std::exit(0);
}

} // namespace

int main()
{
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS") && !g_getenv("GTK_A11Y"))
        g_setenv("GTK_A11Y", "none", TRUE);
    if (!gtk_init_check()) {
        std::fprintf(stderr, "gtk_window_floor: cannot open a display\n");
        return 1;
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 375, 667);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), 375);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), 667);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), draw, nullptr, nullptr);
    gtk_window_set_child(GTK_WINDOW(window), area);
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                         g_signal_connect(gtk_widget_get_frame_clock(w), "after-paint", G_CALLBACK(afterPaint), nullptr);
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(window));
    for (;;)
        g_main_context_iteration(nullptr, TRUE);
}
