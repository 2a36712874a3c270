#pragma once
// The Help menu's file commands: the program's HTML help page and the manual "orlin.pdf" in
// the application folder, opened through the desktop's document opener. When the manual
// cannot be opened the user is told what to check; nothing else changes.
#include <QString>
#include <QUrl>

#include <functional>

#include "ui/interaction.h"

namespace vl::window {

// Opens a document with the desktop's opener; false when it could not.
using DocumentOpener = std::function<bool(const QUrl&)>;
// The desktop's own opener (QDesktopServices::openUrl); a local file that does not exist
// is not handed to it and fails.
DocumentOpener desktopOpener();

// Folder + "/" unless the folder already ends with one + file name.
QString fileInFolder(const QString& folder, const QString& fileName);
QString manualFilePath(const QString& applicationFolder);

// The message shown when the manual does not open.
QString booksOnlineFailureText(const QString& applicationFolder);

// The program's help page: help/index.html beside the program (the build), else
// ../share/velmora/help/index.html (an installed program); the first when neither exists.
QString helpPagePath(const QString& programFolder);
// mnuHelpSearch_Click (F1): opens the help page; when it is missing or does not open, says so.
void mnuHelpSearch(const QString& programFolder, const DocumentOpener& open, Interaction& ui);
// mnuBooksOnline_Click: opens the manual; on failure the message titled "Velmora Books Online".
void mnuBooksOnline(const QString& applicationFolder, const DocumentOpener& open, Interaction& ui);

}  // namespace vl::window
