/*
 * Brings the settings and the metadata database into a usable state, at start-up and again from
 * the Options command. Start-up fills and reads the registry first, since the path check and the
 * workgroup file depend on the values in settings. The command repeats form, open and validate on
 * the same settings object until the database is valid. Both functions leave by throwing
 * ProgramEnd when the program has to stop.
 */
#include "app/registry_setup.h"

namespace vl {

void SetupRegistryInfo(ErrorHandler& handler, Registry& registry, Settings& settings,
                       NamedForm& optionsForm, MetadataStartup* metadata) {
    Interaction& ui = handler.ui();
    Procedure p(handler, QStringLiteral("SetupRegistryInfo"), QStringLiteral("Registry"));
    p.step([&] {
        registry.SetDefaultRegEntries();
        registry.GetGlobalRegEntries(settings);
        // Tested after the read as well, because repairing garbage values also writes to the
        // store. The settings are already filled when this throws.
        if (!registry.writeProblem().isEmpty())
            throw VlError(errnum::kFileIo, registry.writeProblem(), QStringLiteral("Registry"));
    });
    p.step([&] {
        // The check also sets the bad-path flags in settings, so they are current when the form
        // opens.
        if (!Registry::CheckRegValid(settings)) return;
        ui.msgBox(QStringLiteral("Your Registry entries are not Correct. ") + "\n" +
                      "Please use 'Options' form to fix them.",
                  Buttons::OKCancel, Icon::Exclamation, QStringLiteral("Registry."));
        ui.showForm(optionsForm);
    });
    if (!metadata) return;
    p.step([&] { metadata->useWorkgroupFile(settings.systemDB); });
    p.step([&] { metadata->OpenMetaWkSpc(); });
    p.step([&] {
        if (metadata->ValidateMetaDB()) return;
        // Both answers end the program.
        ui.msgBox(QStringLiteral("The chosen Meta database does not contain any Families.") + "\n" +
                      "Do you want to exit application?",
                  Buttons::YesNo, Icon::Exclamation, {});
        throw ProgramEnd(1);
    });
}

void mnuOptions_Click(ErrorHandler& handler, Settings& settings, NamedForm& optionsForm,
                      MetadataStartup& metadata) {
    Interaction& ui = handler.ui();
    for (;;) {
        ui.showForm(optionsForm);
        bool valid = false;
        {
            // A workspace that cannot be opened is reported, then treated like an
            // invalid database so the user can correct the settings.
            Procedure p(handler, QStringLiteral("mnuOptions_Click"), QStringLiteral("Orlin1"));
            // Uses systemDB as it stands after the form has closed, and must come before the
            // workspace is opened.
            p.step([&] { metadata.useWorkgroupFile(settings.systemDB); });
            p.step([&] { metadata.OpenMetaWkSpc(); });
            p.step([&] { valid = metadata.ValidateMetaDB(); });
        }
        if (valid) return;
        const Answer a =
            ui.msgBox(QStringLiteral("The chosen Meta database is invalid or does not contain any "
                                     "Families.") +
                          "\n" + "Please contact your administrator." + "\n" +
                          "Do you want to exit application?",
                      Buttons::YesNo, Icon::Exclamation, {});
        // Any other answer goes back to the form with the settings as they are now.
        if (a == Answer::Yes) throw ProgramEnd(0);
    }
}

}  // namespace vl
