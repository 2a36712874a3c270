#pragma once
// The Help menu's file commands: the help file "orlin.hlp" and the manual "orlin.pdf" in
// the application folder, opened through the desktop's document opener. When the manual
// cannot be opened the user is told what to check; nothing else changes.
#include <QString>
#include <QUrl>

#include <functional>

#include "ui/interaction.h"

namespace vl::window {

// Opens a document with the desktop's opener; false when it could not.
using DocumentOpener = std::function<bool(const QUrl&)>;
// The desktop's own opener (QDesktopServices::openUrl).
DocumentOpener desktopOpener();

// Folder + "/" unless the folder already ends with one + file name.
QString fileInFolder(const QString& folder, const QString& fileName);
QString helpFilePath(const QString& applicationFolder);
QString manualFilePath(const QString& applicationFolder);

// The message shown when the manual does not open.
QString booksOnlineFailureText(const QString& applicationFolder);

// mnuHelpSearch_Click: opens the help file at its contents.
void mnuHelpSearch(const QString& applicationFolder, const DocumentOpener& open, Interaction& ui);
// mnuBooksOnline_Click: opens the manual; on failure the message titled "Velmora Books Online".
void mnuBooksOnline(const QString& applicationFolder, const DocumentOpener& open, Interaction& ui);

}  // namespace vl::window
