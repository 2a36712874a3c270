#pragma once
// The family commands of the main window:
//
// - "New Family from Database..." (mnuNewFamily): the NewFamily dialog
//   (reports/forms/family_forms.h) describes a family from a warehouse's catalogue and
//   writes it; the written family then opens as a family chosen with New Report's
//   chooser does (the save question first, then the blank report and its star diagram).
// - "Check Family..." (mnuCheckFamily): the CheckFamily dialog with the findings of the
//   check, of the family whose report is open (checked at once, on its connection) or
//   of one chosen in the dialog (a server family asks its login).
namespace vl::reports {

struct ReportWindow;

void attachFamilyCommands(ReportWindow& work);

}  // namespace vl::reports
