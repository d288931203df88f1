/*
 * Shows a modal folder chooser and hands the chosen path, or none, to the caller's callback once
 * the dialog answers. The dialog's Select button is one built here, whose first click handler
 * refuses a folder that does not exist and shows an error over the chooser. The callback is kept
 * on the heap and owned by the response handler, which destroys the dialog before calling it.
 */
#include "corvella/host/gtk/folder_chooser.h"

#include <fmt/format.h>
#include <memory>
#include <utility>

namespace corvella::host {

namespace {

void close_message(GtkDialog* message, gint, gpointer) {
  gtk_widget_destroy(GTK_WIDGET(message));
}

void tell_missing(GtkWindow* chooser, GFile* file) {
  // The parse name is the path as a user would type it.
  char* name = g_file_get_parse_name(file);
  const std::string text = fmt::format("The folder \u201c{}\u201d does not exist.", name);
  g_free(name);
  // The message is modal over the chooser, and close_message destroys it on any response.
  GtkWidget* message = gtk_message_dialog_new(
      chooser, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text.c_str());
  g_signal_connect(message, "response", G_CALLBACK(close_message), nullptr);
  gtk_widget_show(message);
}

// Select, for a typed path where nothing is: refused before the dialog's own answer to the
// button runs (this handler was connected first), since that answer would make the folder.
void refuse_missing_folder(GtkButton* select, gpointer data) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(data);
  GFile* file = gtk_file_chooser_get_file(chooser);
  // With no file chosen, the click goes on to the dialog unchecked.
  if (file == nullptr) {
    return;
  }
  if (!g_file_query_exists(file, nullptr)) {
    g_signal_stop_emission_by_name(select, "clicked");
    tell_missing(GTK_WINDOW(chooser), file);
  }
  g_object_unref(file);
}

void answer_choice(GtkDialog* dialog, gint response, gpointer data) {
  // Takes back the callback given in open_folder_chooser and frees it on return. The dialog is
  // destroyed here, so this runs once.
  const std::unique_ptr<FolderChoice> answer(static_cast<FolderChoice*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Any answer but accept, or a choice with no local path, gives an empty optional.
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)); chosen != nullptr) {
      path = chosen;
      g_free(chosen);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*answer)(std::move(path));
}

} // namespace

void open_folder_chooser(GtkWindow* parent, const std::filesystem::path& start,
                         FolderChoice answer) {
  // Only Cancel is given here; Select is added below so that its check can be connected first.
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new("Choose a folder", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                  "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  GtkWidget* select = gtk_button_new_with_mnemonic("_Select");
  g_signal_connect(select, "clicked", G_CALLBACK(refuse_missing_folder), chooser);
  gtk_widget_set_can_default(select, TRUE);
  gtk_widget_show(select);
  gtk_dialog_add_action_widget(GTK_DIALOG(dialog), select, GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Folder creation from within the chooser is turned off as well.
  gtk_file_chooser_set_create_folders(chooser, FALSE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_current_folder(chooser, start.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(answer_choice),
                   new FolderChoice(std::move(answer)));
  gtk_widget_show(dialog);
}

} // namespace corvella::host
