#include "app/window/help_commands.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace vl::window {

DocumentOpener desktopOpener() {
    return [](const QUrl& url) {
        // The desktop's opener starts and reports success even for a file that is not
        // there (its own complaint goes to the standard error): a missing file fails here.
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile()) return false;
        return QDesktopServices::openUrl(url);
    };
}

QString fileInFolder(const QString& folder, const QString& fileName) {
    return folder.endsWith('/') ? folder + fileName : folder + "/" + fileName;
}

QString manualFilePath(const QString& folder) { return fileInFolder(folder, "orlin.pdf"); }

QString booksOnlineFailureText(const QString& folder) {
    return QStringLiteral("Books Online couldn't start the Acrobat reader.") + "\n\n" +
           "You may need to:" + "\n\n" + "          Install the Acrobat reader" + "\n" +
           "          Make sure file Orlin.PDF is in directory " + folder + "\n\n" +
           "Please consult the printed documentation for more information.";
}

QString helpPagePath(const QString& programFolder) {
    const QString beside = fileInFolder(programFolder, "help/index.html");
    const QString installed =
        QDir::cleanPath(fileInFolder(programFolder, "../share/velmora/help/index.html"));
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) return installed;
    return beside;
}

void mnuHelpSearch(const QString& programFolder, const DocumentOpener& open, Interaction& ui) {
    const QString path = helpPagePath(programFolder);
    // The opener of some desktops reports success for a missing file: check first.
    if (!QFileInfo::exists(path) || !open(QUrl::fromLocalFile(path)))
        ui.msgBox("The help file " + path + " could not be opened.", Buttons::OK, Icon::Exclamation,
                  "Velmora Help");
}

void mnuBooksOnline(const QString& folder, const DocumentOpener& open, Interaction& ui) {
    if (!open(QUrl::fromLocalFile(manualFilePath(folder))))
        ui.msgBox(booksOnlineFailureText(folder), Buttons::OK, Icon::Exclamation,
                  "Velmora Books Online");
}

}  // namespace vl::window
