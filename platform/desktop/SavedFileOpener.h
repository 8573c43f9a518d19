#pragma once

// Opens and reveals files the user saved, through the desktop. Opening never runs a file: on
// Linux the desktop's opener can start an executable, a script or a launcher, so such a file is
// revealed in the file manager instead.

#include <filesystem>

namespace plenix::platform {

// Whether handing the file to the desktop's opener could run it: anything with an execute bit,
// a script with a "#!" line, an ELF program, a ".desktop" launcher, or a file whose type by name
// or content is (or inherits) a program, library, script, launcher, Windows program or Java
// archive type.
bool mayRunWhenOpened(const std::filesystem::path& file);

// Shows the file selected in the file manager (org.freedesktop.FileManager1.ShowItems), else
// opens its folder.
void revealInFileManager(const std::filesystem::path& file);

// Opens the file with its application, or reveals it when opening could run it. False when the
// desktop refused.
bool openSavedFile(const std::filesystem::path& file);

} // namespace plenix::platform
