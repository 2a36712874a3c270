/*
 * Carries out two menu commands, each of which records its name, builds a logic object from the
 * session, wraps it in a form and shows that form. Creating a family goes on to start a report on
 * it, while checking ends with its form. The handlers keep only a pointer to the report window,
 * which must outlive them.
 */
#include "shell/window_family.h"

#include "connection/login_dialog.h"
#include "reports/family_dialogs.h"
#include "reports/forms/family_forms.h"
#include "shell/report_window.h"
#include "shell/startup.h"

namespace vl::reports {

namespace {

FamilyDialogEnv dialogEnv(window::Session& s) {
    return FamilyDialogEnv{*s.engine, s.install, s.ui, *s.meta, s.settings.metadataPath};
}

void newFamily(ReportWindow& w) {
    window::Session& s = w.session;
    ReportWorkbench& b = w.bench;
    s.errors.RecordAction(QStringLiteral("NewFamily_Click"));
    NewFamilyLogic logic(dialogEnv(s));
    NewFamilyForm form(logic, s.window.get());
    // A result of 1 is not enough: without a written family name there is nothing to open.
    if (s.ui.showForm(form) != 1 || logic.written().isEmpty()) return;
    // The written family opens as one chosen in New Report's chooser: an open report is
    // offered for saving first (Cancel keeps it; the family stays written).
    if (b.lifecycle().SaveChangedReport() == Answer::Cancel) return;
    b.lifecycle().clearDrillAcrossCounts();
    // An expanded report is dealt with and its flag cleared before the new report starts.
    if (s.app.reportExpanded) {
        b.columns().ExpandReport();
        s.app.reportExpanded = false;
    }
    b.newReport().cmdNewRep_Click(logic.written());
}

void checkFamily(ReportWindow& w) {
    window::Session& s = w.session;
    s.errors.RecordAction(QStringLiteral("CheckFamily_Click"));
    // The state is tested first, so under kClose the connection is not touched. Without an open
    // report, current stays empty and no check runs before the form shows.
    const bool reportOpen = s.app.commandState != cmdstate::kClose && s.connection->isOpen();
    const QString current = reportOpen ? s.app.familyName : QString();
    // A server family other than the open one is checked with the login it asks for.
    auto askLogin = [&s](const QString& family, QString& user, QString& password) {
        std::unique_ptr<LoginForm> form = qtLoginFormFactory()(s.errors, s.app);
        form->logic().load(family);
        s.ui.showForm(*form);
        if (!form->logic().accepted()) return false;
        user = form->logic().userName();
        password = form->logic().password();
        return true;
    };
    // The databases are fetched when the logic calls the function, not when it is built.
    CheckFamilyLogic logic(
        dialogEnv(s), current,
        [&s] {
            return OpenWarehouse{s.connection->database(), s.connection->writeDatabase()};
        },
        askLogin);
    logic.load();
    if (!current.isEmpty()) logic.check();
    CheckFamilyForm form(logic, s.window.get());
    s.ui.showForm(form);
}

}  // namespace

void attachFamilyCommands(ReportWindow& work) {
    ReportWindow* w = &work;
    window::ActionRegistry& a = work.session.window->actions();
    a.attach(QStringLiteral("mnuNewFamily"), [w] { newFamily(*w); });
    a.attach(QStringLiteral("mnuCheckFamily"), [w] { checkFamily(*w); });
}

}  // namespace vl::reports
