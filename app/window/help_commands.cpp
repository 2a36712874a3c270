#include "app/window/help_commands.h"

#include <QDesktopServices>

namespace vl::window {

DocumentOpener desktopOpener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QString fileInFolder(const QString& folder, const QString& fileName) {
    return folder.endsWith('/') ? folder + fileName : folder + "/" + fileName;
}

QString helpFilePath(const QString& folder) { return fileInFolder(folder, "orlin.hlp"); }

QString manualFilePath(const QString& folder) { return fileInFolder(folder, "orlin.pdf"); }

QString booksOnlineFailureText(const QString& folder) {
    return QStringLiteral("Books Online couldn't start the Acrobat reader.") + "\n\n" +
           "You may need to:" + "\n\n" + "          Install the Acrobat reader" + "\n" +
           "          Make sure file Orlin.PDF is in directory " + folder + "\n\n" +
           "Please consult the printed documentation for more information.";
}

void mnuHelpSearch(const QString& folder, const DocumentOpener& open, Interaction& ui) {
    const QString path = helpFilePath(folder);
    if (path.isEmpty()) return;
    if (!open(QUrl::fromLocalFile(path)))
        ui.msgBox("The help file " + path + " could not be opened.", Buttons::OK,
                  Icon::Exclamation, "Velmora Help");
}

void mnuBooksOnline(const QString& folder, const DocumentOpener& open, Interaction& ui) {
    if (!open(QUrl::fromLocalFile(manualFilePath(folder))))
        ui.msgBox(booksOnlineFailureText(folder), Buttons::OK, Icon::Exclamation,
                  "Velmora Books Online");
}

}  // namespace vl::window
