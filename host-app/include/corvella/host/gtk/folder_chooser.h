// The folder chooser that the page's pickFolder opens: GTK's chooser of one folder, modal over
// the page's window and opened in a given folder, answering once with the chosen folder or with
// nothing (cancelled or closed). It never makes a folder: its New Folder button is off, and a
// typed path where nothing is gets refused with a message while the chooser stays open (GTK's
// chooser itself makes such a folder on Select, whatever its "create-folders" says).
//
// Main thread only, after GTK is initialised.
#pragma once

#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace corvella::host {

// The chooser's one answer, on the main thread: the chosen folder's path, or none.
using FolderChoice = std::function<void(std::optional<std::string> path)>;

// Opens the chooser over `parent` (none: a window of its own) in `start`, and returns at once.
void open_folder_chooser(GtkWindow* parent, const std::filesystem::path& start,
                         FolderChoice answer);

} // namespace corvella::host
