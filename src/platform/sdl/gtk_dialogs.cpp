// GTK 3 for the program's own windows: the error box and the help text,
// both modal and kept above the SDL main window.
#include "platform/sdl/desktop_internal.h"

#include <SDL_syswm.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char kErrorCaption[] = "Error";
constexpr int kTextWindowWidth = 1000, kTextWindowHeight = 700;
constexpr int kScreenMargin = 40;

struct WindowSize {
    int width, height;
};

void ResizeOnMap(GtkWidget* widget, gpointer data)
{
    const WindowSize* size = static_cast<const WindowSize*>(data);
    gtk_window_resize(GTK_WINDOW(widget), size->width, size->height);
}

// The SDL window as a GDK window of the same X display, or nullptr.
GdkWindow* ForeignMainWindow(Desktop& d, GtkWidget* dialog)
{
    if (!d.window)
        return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(d.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (!GDK_IS_X11_DISPLAY(display))
        return nullptr;
    return gdk_x11_window_foreign_new_for_display(display, info.info.x11.window);
}

// Marks the dialog as belonging to the main window (WM_TRANSIENT_FOR), so a
// window manager keeps it above and with it. Returns the reference to drop
// once the dialog is gone.
GdkWindow* KeepAboveMainWindow(Desktop& d, GtkWidget* dialog)
{
    GdkWindow* parent = ForeignMainWindow(d, dialog);
    if (!parent)
        return nullptr;
    gtk_widget_realize(dialog);
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
    return parent;
}

// With QUARVEL_DIALOG_TREE=1 a dialog prints its widgets on stderr before it
// runs: a check that the icon and the text are there without reading pixels.
void PrintWidget(GtkWidget* widget, gpointer depthPointer)
{
    const int depth = GPOINTER_TO_INT(depthPointer);
    std::string line(size_t(depth) * 2, ' ');
    line += G_OBJECT_TYPE_NAME(widget);
    if (GTK_IS_IMAGE(widget) && gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_ICON_NAME) {
        const gchar* icon = nullptr;
        gtk_image_get_icon_name(GTK_IMAGE(widget), &icon, nullptr);
        line += std::string(" icon=") + (icon ? icon : "");
    } else if (GTK_IS_LABEL(widget)) {
        line += std::string(" text=\"") + gtk_label_get_text(GTK_LABEL(widget)) + "\"";
    } else if (GTK_IS_TEXT_VIEW(widget)) {
        line += gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(widget)) == GTK_WRAP_NONE ? " wrap=none" : " wrap=lines";
    }
    if (!gtk_widget_get_visible(widget))
        line += " (hidden)";
    std::fprintf(stderr, "quarvel: widget %s\n", line.c_str());
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), PrintWidget, GINT_TO_POINTER(depth + 1));
}

void PrintTreeIfAsked(GtkWidget* dialog)
{
    const char* asked = std::getenv("QUARVEL_DIALOG_TREE");
    if (asked && asked[0] == '1')
        PrintWidget(dialog, GINT_TO_POINTER(0));
}

// How often SDL's events are read while a dialog runs.
constexpr guint kExposeCheckMilliseconds = 20;

int DropExpose(void* exposed, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED) {
        *static_cast<bool*>(exposed) = true;
        return 0;
    }
    return 1;
}

gboolean PresentIfExposed(gpointer data)
{
    Desktop& d = *static_cast<Desktop*>(data);
    SDL_PumpEvents();
    bool exposed = false;
    SDL_FilterEvents(DropExpose, &exposed);
    if (exposed)
        RefreshWindow(d);
    return G_SOURCE_CONTINUE;
}

// Runs the dialog to its end, then lets GTK finish closing it.
void RunAndDestroy(Desktop& d, GtkWidget* dialog, GdkWindow* parent)
{
    PrintTreeIfAsked(dialog);
    RunDialogKeepingView(d, GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    if (parent)
        g_object_unref(parent);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

} // namespace

int RunDialogKeepingView(Desktop& d, GtkDialog* dialog)
{
    const guint source = g_timeout_add(kExposeCheckMilliseconds, PresentIfExposed, &d);
    const gint response = gtk_dialog_run(dialog);
    g_source_remove(source);
    return response;
}

const char* UserPicturesFolder() { return g_get_user_special_dir(G_USER_DIRECTORY_PICTURES); }

bool StartGtk(Desktop& d)
{
    if (d.gtkStarted)
        return true;
    if (d.gtkUnavailable)
        return false;
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "quarvel: GTK cannot start; no file dialog\n");
        d.gtkUnavailable = true;
        return false;
    }
    d.gtkStarted = true;
    return true;
}

bool ShowGtkError(Desktop& d, const char* text, const char* detail, bool owned)
{
    if (!StartGtk(d))
        return false;
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text);
    if (detail)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail);
    gtk_window_set_title(GTK_WINDOW(dialog), kErrorCaption);
    // GTK 3 message dialogs no longer show the type's icon by themselves.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(icon);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GdkWindow* parent = owned ? KeepAboveMainWindow(d, dialog) : nullptr;
    RunAndDestroy(d, dialog, parent);
    return true;
}

bool ShowGtkText(Desktop& d, const char* caption, const char* text)
{
    if (!StartGtk(d))
        return false;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(caption, nullptr, GTK_DIALOG_MODAL, "_Close",
                                                    GTK_RESPONSE_CLOSE, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    // Lines longer than the window wrap (at words where they can) rather
    // than run out of sight.
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 8);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 8);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, -1);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scroller, TRUE, TRUE, 0);
    gtk_widget_show_all(scroller);

    WindowSize size{kTextWindowWidth, kTextWindowHeight};
    if (d.screenWidth > 0 && d.screenWidth - kScreenMargin < size.width)
        size.width = d.screenWidth - kScreenMargin;
    if (d.screenHeight > 0 && d.screenHeight - kScreenMargin < size.height)
        size.height = d.screenHeight - kScreenMargin;
    g_signal_connect(dialog, "map", G_CALLBACK(ResizeOnMap), &size);
    GdkWindow* parent = KeepAboveMainWindow(d, dialog);
    RunAndDestroy(d, dialog, parent);
    return true;
}
