// Where the native folder picker opens: in the library folder the host works with (saved in the
// catalog, or the one last scanned) while it still is a folder, else in the home folder; never
// in the chooser's "Recent" list, where a typed path does nothing. Any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace corvella::host {

[[nodiscard]] std::filesystem::path
folder_picker_start(const std::optional<std::filesystem::path>& library_folder,
                    const std::filesystem::path& home);

} // namespace corvella::host
