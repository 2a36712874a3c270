#pragma once
// The start-up step that reads and checks the settings (SetupRegistryInfo) and the main
// window's Options command (mnuOptions_Click). Both reach the metadata store through
// MetadataStartup, which the metadata code implements.
//
// Errors of the metadata steps go through the error protocol (procedure
// "SetupRegistryInfo" / "mnuOptions_Click"); during start-up that ends the program.
// Ending the program is a thrown ProgramEnd.
#include "app/error_handler.h"
#include "app/registry.h"
#include "app/settings.h"
#include "ui/interaction.h"

namespace vl {

class MetadataStartup {
  public:
    virtual ~MetadataStartup() = default;
    // Points the database engine at the workgroup (security) file.
    virtual void useWorkgroupFile(const QString& systemDB) = 0;
    // Opens (or re-opens) the metadata workspace (OpenMetaWkSpc).
    virtual void OpenMetaWkSpc() = 0;
    // True when the metadata database has the required tables and at least one family.
    virtual bool ValidateMetaDB() = 0;
};

// Writes missing settings, reads them, shows the "Options" form modally when a path is
// bad, then (when `metadata` is given) opens and validates the metadata database; a
// database without families ends the program after its message.
void SetupRegistryInfo(ErrorHandler& handler, Registry& registry, Settings& settings,
                       NamedForm& optionsForm, MetadataStartup* metadata);

// Shows the "Options" form and re-opens the metadata workspace until it is valid or the
// user chooses to end the program.
void mnuOptions_Click(ErrorHandler& handler, Settings& settings, NamedForm& optionsForm,
                      MetadataStartup& metadata);

}  // namespace vl
