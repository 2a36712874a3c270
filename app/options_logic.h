#pragma once
// The logic of the settings dialog "Options" ("Velmora Registry Information"): what its
// boxes show, their colours, and what activation, leaving a box, the browse buttons, OK
// and Cancel do. The form (app/forms/options_form.h) only mirrors these fields.
//
// ok() and cancel() return true when the dialog is to be hidden. Answering Yes to the
// exit question throws ProgramEnd. Cancelled file dialogs change nothing.
#include <QColor>
#include <QString>
#include <QStringList>

#include "app/app_state.h"
#include "app/registry.h"
#include "app/settings.h"
#include "ui/interaction.h"

namespace vl {

class OptionsLogic {
  public:
    struct Box {
        QString text = QStringLiteral("Invalid");
        QColor colour = QColor(0, 0, 0);
    };

    OptionsLogic(Registry& registry, Settings& settings, Interaction& ui, const AppState& app)
        : registry_(registry), settings_(settings), ui_(ui), app_(app) {}

    // Form activation; `printerFonts` is the printer's font list (used only when a printer
    // is available). A failure ends the activation quietly.
    void activate(const QStringList& printerFonts);

    void leaveQueryPath();     // txQP lost focus
    void leaveMetadataPath();  // txMP lost focus
    void leaveSystemDB();      // tbxSystemDB lost focus
    void browseMetadata();     // cmdMetaPath
    void browseSystemDB();     // cmdSysMDW
    bool ok();                 // cmdOK
    bool cancel();             // cmdCancel

    // The selected font-list entry, empty when none is selected.
    QString selectedFontName() const;

    // Control contents (the form reads and writes these).
    Box queryPath;         // txQP
    Box systemDB;          // tbxSystemDB
    Box metadataPath;      // txMP
    QString privateGroup;  // txPG
    QStringList fonts;     // cmbFont, sorted
    int selectedFont = -1;
    bool euro = false;  // ckEuro
    QString dateLabel;  // lblDate
    QString timeLabel;  // lblTime

    static QColor red();
    static QColor black();

  private:
    void colourFromFlags();
    void browse(Box& box, const QString& storedPath, const FileDialogSpec& spec);
    bool exitQuestionOrStay();

    Registry& registry_;
    Settings& settings_;
    Interaction& ui_;
    const AppState& app_;
};

}  // namespace vl
