// The open-file and save-file dialogs with GTK 3: modal, the open dialog with
// the caller's filters matched without regard to case, both opening at the
// previous choice.
#include "platform/sdl/desktop_internal.h"
#include "platform/platform.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The chooser's own default size is taller than an 800-row screen.
constexpr int kDialogWidth = 800, kDialogHeight = 600;

struct DialogSize {
    int width, height;
};

void ResizeOnMap(GtkWidget* widget, gpointer data)
{
    const DialogSize* size = static_cast<const DialogSize*>(data);
    gtk_window_resize(GTK_WINDOW(widget), size->width, size->height);
}

// One glob of a filter as a case-blind GTK pattern: "*.3ds" also finds
// X.3DS. "*.*" means every file, as it does in the filters' own notation.
std::string CaseBlindPattern(const std::string& glob)
{
    if (glob == "*.*")
        return "*";
    std::string out;
    for (const char c : glob) {
        const char lower = char(g_ascii_tolower(c)), upper = char(g_ascii_toupper(c));
        if (lower != upper) {
            out += '[';
            out += lower;
            out += upper;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// A filter's pattern may list several globs separated by ';'.
GtkFileFilter* MakeFilter(const FileFilter& f)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name);
    const std::string patterns = f.pattern ? f.pattern : "*";
    size_t start = 0;
    while (start <= patterns.size()) {
        const size_t end = patterns.find(';', start);
        const std::string glob = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!glob.empty())
            gtk_file_filter_add_pattern(filter, CaseBlindPattern(glob).c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return filter;
}

// Where the open dialog's filter is kept: the index of the one last shown.
struct ShownFilter {
    const std::vector<GtkFileFilter*>* made;
    int* index;
};

void KeepShownFilter(GtkDialog* dialog, gint, gpointer data)
{
    const ShownFilter* keep = static_cast<const ShownFilter*>(data);
    GtkFileFilter* shown = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
    for (size_t i = 0; i < keep->made->size(); ++i)
        if ((*keep->made)[i] == shown)
            *keep->index = int(i);
}

// Opens where the previous choice was, or in the working folder the first time.
void SetStartPlace(GtkFileChooser* chooser, const char* previous)
{
    if (previous[0] != 0) {
        if (gtk_file_chooser_set_filename(chooser, previous))
            return;
        gchar* folder = g_path_get_dirname(previous);
        const bool set = g_file_test(folder, G_FILE_TEST_IS_DIR) && gtk_file_chooser_set_current_folder(chooser, folder);
        g_free(folder);
        if (set)
            return;
    }
    gchar* here = g_get_current_dir();
    gtk_file_chooser_set_current_folder(chooser, here);
    g_free(here);
}

// Fits the dialog to small screens once it is mapped.
void LimitDialogSize(Desktop& d, GtkWidget* dialog, DialogSize& size)
{
    size = DialogSize{kDialogWidth, kDialogHeight};
    if (d.screenWidth > 0 && d.screenWidth < size.width)
        size.width = d.screenWidth;
    if (d.screenHeight > 0 && d.screenHeight < size.height)
        size.height = d.screenHeight;
    g_signal_connect(dialog, "map", G_CALLBACK(ResizeOnMap), &size);
}

// Runs the dialog; ACCEPT copies the chosen file into `path`. Escape, Cancel
// and closing the dialog give "no file". A choice too long for the buffer is
// no file either; it is left in `refused` for the error box. Destroys the dialog.
bool RunChooser(Desktop& d, GtkWidget* dialog, char* path, std::string& refused)
{
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const gint response = RunDialogKeepingView(d, GTK_DIALOG(dialog));
    bool chosen = false;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(chooser);
        if (name && std::strlen(name) < size_t(kPathBufferSize)) {
            std::memcpy(path, name, std::strlen(name) + 1);
            chosen = true;
        } else if (name) {
            refused = name;
        }
        g_free(name);
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return chosen;
}

} // namespace

bool ShowOpenFileDialog(Desktop& d, const FileFilter* filters, int count, int& filter, char* path,
                        std::string& refused)
{
    if (!StartGtk(d))
        return false;
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    std::vector<GtkFileFilter*> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(MakeFilter(filters[i]));
        gtk_file_chooser_add_filter(chooser, made.back());
    }
    if (count > 0)
        gtk_file_chooser_set_filter(chooser, made[size_t(filter >= 0 && filter < count ? filter : 0)]);
    SetStartPlace(chooser, path);
    DialogSize size;
    LimitDialogSize(d, dialog, size);
    // The filter shown is read as the dialog answers, before RunChooser
    // destroys it and its filters.
    ShownFilter shown{&made, &filter};
    g_signal_connect(dialog, "response", G_CALLBACK(KeepShownFilter), &shown);
    return RunChooser(d, dialog, path, refused);
}

bool ShowSaveFileDialog(Desktop& d, char* path, std::string& refused)
{
    if (!StartGtk(d))
        return false;
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Save as", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // The previous choice's folder and name; the working folder and no name
    // the first time (the extension the user types picks the format).
    bool placed = false;
    if (path[0] != 0) {
        gchar* folder = g_path_get_dirname(path);
        gchar* name = g_path_get_basename(path);
        placed = g_file_test(folder, G_FILE_TEST_IS_DIR) && gtk_file_chooser_set_current_folder(chooser, folder);
        if (placed)
            gtk_file_chooser_set_current_name(chooser, name);
        g_free(folder);
        g_free(name);
    }
    if (!placed) {
        gchar* here = g_get_current_dir();
        gtk_file_chooser_set_current_folder(chooser, here);
        g_free(here);
    }
    DialogSize size;
    LimitDialogSize(d, dialog, size);
    return RunChooser(d, dialog, path, refused);
}
